#include "platform/console.h"

#include <cerrno>
#include <system_error>

namespace tovrik::platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendVisible(unsigned code, std::string* out) {
  out->append("\\u00");
  out->push_back(kHexDigits[code >> 4]);
  out->push_back(kHexDigits[code & 0xF]);
}

bool IsC0OrDelete(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

// A C1 control in UTF-8: C2 followed by 80..9F.
bool IsC1At(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string VisibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsC0OrDelete(c)) {
      AppendVisible(c, &out);
    } else if (IsC1At(text, i)) {
      AppendVisible(static_cast<unsigned char>(text[++i]), &out);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::streamsize ConsoleOutputBuf::xsputn(const char* s, std::streamsize n) {
  Put(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

ConsoleOutputBuf::int_type ConsoleOutputBuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char ch = traits_type::to_char_type(c);
    Put(std::string_view(&ch, 1));
  }
  return traits_type::not_eof(c);
}

int ConsoleOutputBuf::sync() {
  Put({});
  return 0;
}

void ConsoleOutputBuf::Put(std::string_view text) {
  if (int err = WriteConsole(out_, text)) {
    throw std::system_error(err, std::generic_category(),
                            "write standard output");
  }
}

std::ostream& StandardOutput() {
  static ConsoleOutputBuf buffer(stdout);
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace tovrik::platform
