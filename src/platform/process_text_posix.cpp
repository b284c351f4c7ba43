// The text side of the Linux process table: the locale pgrep would run
// under, and the command line it builds for a process.

#include <langinfo.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/environment.h"
#include "platform/process_table_posix.h"

namespace tovrik::platform {
namespace {

// The variables that choose a locale for setlocale(LC_ALL, "").
constexpr const char* kLocaleVariables[] = {"LC_ALL",
                                            "LC_CTYPE",
                                            "LC_NUMERIC",
                                            "LC_TIME",
                                            "LC_COLLATE",
                                            "LC_MONETARY",
                                            "LC_MESSAGES",
                                            "LC_PAPER",
                                            "LC_NAME",
                                            "LC_ADDRESS",
                                            "LC_TELEPHONE",
                                            "LC_MEASUREMENT",
                                            "LC_IDENTIFICATION",
                                            "LANG",
                                            "LOCPATH"};

std::shared_ptr<const TextRules> RulesOf(locale_t locale) {
  if (locale == nullptr) {
    static const auto c =
        std::make_shared<const TextRules>(TextRules{CLocale(), false});
    return c;
  }
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  return std::make_shared<const TextRules>(TextRules{locale, utf8});
}

// Locales are made once per choice and never freed: glibc's freelocale
// releases data that other locale objects of the same name still use.
class RulesCache {
 public:
  // The rules for `key`, made by `make` (which returns a new locale or
  // null) the first time.
  template <typename Make>
  std::shared_ptr<const TextRules> Get(const std::string& key, Make make) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = rules_.find(key);
    if (it != rules_.end()) return it->second;
    std::shared_ptr<const TextRules> rules = RulesOf(make());
    rules_.emplace(key, rules);
    return rules;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const TextRules>>
      rules_;  // guarded by mu_
};

RulesCache& Cache() {
  static RulesCache* cache = new RulesCache;  // lives as long as the program
  return *cache;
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

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

std::shared_ptr<const TextRules> TextRulesForLocale(const std::string& name) {
  return Cache().Get("name:" + name, [&] {
    return newlocale(LC_ALL_MASK, name.c_str(), nullptr);
  });
}

std::shared_ptr<const TextRules> TextRulesFromEnvironment() {
  std::shared_ptr<const TextRules> rules;
  // newlocale reads LC_ALL, LC_* and LANG itself; setenv must not run then.
  WhileEnvironmentUnchanged([&] {
    std::string key = "env:";
    for (const char* name : kLocaleVariables) {
      const char* value = std::getenv(name);
      key += value == nullptr ? std::string("\x01") : std::string(value);
      key += '\0';
    }
    rules =
        Cache().Get(key, [] { return newlocale(LC_ALL_MASK, "", nullptr); });
  });
  return rules;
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
  if (raw.empty()) return "?";
  return raw;
}

}  // namespace tovrik::platform
