#include "base/text.h"

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace tovrik::text {
namespace {

// Length of the code point that ends at `end` when it is white space, else 0.
size_t TrailingWhiteSpaceLength(std::string_view s) {
  size_t start = s.size();
  // Step back to the start of the last UTF-8 sequence (at most 4 bytes).
  for (size_t i = 1; i <= 4 && i <= s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[s.size() - i]);
    if ((b & 0xC0) != 0x80) {
      start = s.size() - i;
      break;
    }
  }
  if (start == s.size()) return 0;
  size_t pos = start;
  char32_t c = DecodeUtf8(s, &pos);
  return (pos == s.size() && IsWhiteSpace(c)) ? s.size() - start : 0;
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view TrimStart(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t next = pos;
    if (!IsWhiteSpace(DecodeUtf8(s, &next))) break;
    pos = next;
  }
  return s.substr(pos);
}

std::string_view Trim(std::string_view s) {
  s = TrimStart(s);
  while (!s.empty()) {
    size_t n = TrailingWhiteSpaceLength(s);
    if (n == 0) break;
    s.remove_suffix(n);
  }
  return s;
}

bool IsBlank(std::string_view s) { return TrimStart(s).empty(); }

size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t pos = 0; pos < s.size();) {
    units += DecodeUtf8(s, &pos) > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::string ToLowerInvariant(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t c = DecodeUtf8(s, &pos);
    if (c == utf8::kReplacement) {
      out.append(s.substr(start, pos - start));  // keep bytes as they were
      continue;
    }
    AppendUtf8(SimpleLowerCase(c), &out);
  }
  return out;
}

char32_t DecodeUtf8(std::string_view s, size_t* pos) {
  const utf8::Decoded d = utf8::DecodeAt(
      reinterpret_cast<const unsigned char*>(s.data()) + *pos, s.size() - *pos);
  *pos += d.length;
  return d.code_point;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t pos = 0; pos < s.size();) {
    const utf8::Decoded d = utf8::DecodeAt(bytes + pos, s.size() - pos);
    if (d.valid) {
      out.append(s.substr(pos, d.length));
    } else {
      AppendUtf8(utf8::kReplacement, &out);
    }
    pos += d.length;
  }
  return out;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) ==
         std::string_view::npos;
}

}  // namespace tovrik::text
