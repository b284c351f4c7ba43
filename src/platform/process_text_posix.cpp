// The text side of the Linux process table: the locale pgrep would run
// under, and the command line it builds for a process.

#include <langinfo.h>

#include <cstring>

#include "platform/environment.h"
#include "platform/process_table_posix.h"

namespace tovrik::platform {
namespace {

std::shared_ptr<const TextRules> RulesOf(locale_t locale) {
  if (locale == nullptr) {
    static const auto c =
        std::make_shared<const TextRules>(duplocale(CLocale()), false);
    return c;
  }
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  return std::make_shared<const TextRules>(locale, utf8);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// From `from` on: controls become ".", bytes of 0x80 and up "?".
void EscapeAnyLocale(std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsControl(c)) text[i] = '.';
    if (c >= 0x80) text[i] = '?';
  }
}

// The length of the UTF-8 sequence `lead` opens; 0 when it opens none.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void EscapeUtf8(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = SequenceLength(c);
    if (n == 0 || i + n > text.size()) return EscapeAnyLocale(text, i);
    if (n == 1 && IsControl(c)) text[i] = '?';
    i += n;
  }
}

void Escape(std::string& text, bool utf8) {
  if (utf8) {
    EscapeUtf8(text);
  } else {
    EscapeAnyLocale(text, 0);
  }
}

}  // namespace

TextRules::~TextRules() { freelocale(locale); }

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

std::shared_ptr<const TextRules> TextRulesForLocale(const std::string& name) {
  return RulesOf(newlocale(LC_ALL_MASK, name.c_str(), nullptr));
}

std::shared_ptr<const TextRules> TextRulesFromEnvironment() {
  locale_t locale = nullptr;
  // newlocale reads LC_ALL, LC_* and LANG itself; setenv must not run then.
  WhileEnvironmentUnchanged(
      [&] { locale = newlocale(LC_ALL_MASK, "", nullptr); });
  return RulesOf(locale);
}

std::string PgrepCommandLine(std::string raw, std::string_view name,
                             bool zombie, bool utf8) {
  if (raw.empty()) {
    std::string shown(name);
    Escape(shown, utf8);
    return "[" + shown + "]" + (zombie ? " <defunct>" : "");
  }
  if (raw.size() > kCommandLineLimit) raw.resize(kCommandLineLimit);
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0' || c == '\n') c = ' ';
  }
  Escape(raw, utf8);
  return raw.empty() ? "?" : raw;
}

}  // namespace tovrik::platform
