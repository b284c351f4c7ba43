#include "api/json_surrogate_scanner.h"

namespace tovrik {
namespace {

enum class Escape { kOther, kPair, kLone, kIncomplete };

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `c`, at place `k` of an escape, can belong to "\uDC00"-"\uDFFF".
bool FitsLowHalf(size_t k, char c) {
  switch (k) {
    case 0:
      return c == '\\';
    case 1:
      return c == 'u';
    case 2:
      return c == 'd' || c == 'D';
    case 3:
      return HexValue(c) >= 0xC;
    default:
      return HexValue(c) >= 0;
  }
}

// The kind of the escape at the start of `s` (which begins with a
// backslash), and in *length how many bytes it spans when complete.
Escape Classify(std::string_view s, size_t* length) {
  *length = 2;
  if (s.size() < 2) return Escape::kIncomplete;
  if (s[1] != 'u') return Escape::kOther;  // the parser judges it
  unsigned unit = 0;
  for (size_t k = 2; k < JsonSurrogateScanner::kEscapeLength; ++k) {
    if (k >= s.size()) return Escape::kIncomplete;
    const int digit = HexValue(s[k]);
    if (digit < 0) return Escape::kOther;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  *length = JsonSurrogateScanner::kEscapeLength;
  if (unit < 0xD800 || unit > 0xDFFF) return Escape::kOther;
  if (unit >= 0xDC00) return Escape::kLone;
  std::string_view rest = s.substr(JsonSurrogateScanner::kEscapeLength);
  for (size_t k = 0; k < JsonSurrogateScanner::kEscapeLength; ++k) {
    if (k >= rest.size()) return Escape::kIncomplete;
    if (!FitsLowHalf(k, rest[k])) return Escape::kLone;
  }
  *length = 2 * JsonSurrogateScanner::kEscapeLength;
  return Escape::kPair;
}

}  // namespace

JsonSurrogateScanner::Step JsonSurrogateScanner::Next(std::string_view text,
                                                      size_t from) noexcept {
  size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (!in_string_ || c != '\\') {
      if (c == '"') in_string_ = !in_string_;
      ++i;
      continue;
    }
    size_t length = 0;
    switch (Classify(text.substr(i), &length)) {
      case Escape::kIncomplete:
        return {Found::kUndecided, i};
      case Escape::kLone:
        return {Found::kLone, i};
      case Escape::kOther:
      case Escape::kPair:
        i += length;
        break;
    }
  }
  return {Found::kEnd, text.size()};
}

}  // namespace tovrik
