#include "api/json_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace tovrik {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Per byte: 0 copies it, 'u' writes \u00XX, 'm' starts a multi-byte (or
// invalid) sequence, any other letter writes a backslash and that letter.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0x80; c < 0x100; ++c) table[c] = 'm';
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['\\'] = '\\';
  for (char c : {'"', '&', '\'', '+', '<', '>', '`', '\x7F'}) table[c] = 'u';
  return table;
}();

char* WriteUnit(uint32_t unit, char* out) {
  out[0] = '\\';
  out[1] = 'u';
  out[2] = kHex[(unit >> 12) & 0xF];
  out[3] = kHex[(unit >> 8) & 0xF];
  out[4] = kHex[(unit >> 4) & 0xF];
  out[5] = kHex[unit & 0xF];
  return out + 6;
}

char* WriteCodePoint(char32_t c, char* out) {
  if (c < 0x10000) return WriteUnit(c, out);
  c -= 0x10000;
  out = WriteUnit(0xD800 + (c >> 10), out);
  return WriteUnit(0xDC00 + (c & 0x3FF), out);
}

// The first byte at or after `p` that is not copied unchanged, or `end`.
// Eight independent lookups per step let the processor overlap them.
const unsigned char* SkipPlain(const unsigned char* p,
                               const unsigned char* end) {
  while (end - p >= 8) {
    if ((kEscapes[p[0]] | kEscapes[p[1]] | kEscapes[p[2]] | kEscapes[p[3]] |
         kEscapes[p[4]] | kEscapes[p[5]] | kEscapes[p[6]] | kEscapes[p[7]]) !=
        0) {
      break;
    }
    p += 8;
  }
  while (p < end && kEscapes[*p] == 0) ++p;
  return p;
}

}  // namespace

char* EscapeJsonTextTo(std::string_view text, char* out) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Most texts are long runs of bytes copied unchanged: find the run's end
    // first and copy it whole.
    const auto* run = p;
    p = SkipPlain(p, end);
    std::memcpy(out, run, static_cast<size_t>(p - run));
    out += p - run;
    if (p == end) break;
    const unsigned char b = *p;
    const char escape = kEscapes[b];
    if (escape == 'm') {
      const utf8::Decoded d = utf8::DecodeAt(p, static_cast<size_t>(end - p));
      out = WriteCodePoint(d.code_point, out);
      p += d.length;
      continue;
    }
    if (escape == 'u') {
      out = WriteUnit(b, out);
    } else {
      out[0] = '\\';
      out[1] = escape;
      out += 2;
    }
    ++p;
  }
  return out;
}

std::string EscapeJsonText(std::string_view text) {
  std::string out(text.size() * kMaxEscapedBytesPerInputByte, '\0');
  char* end = EscapeJsonTextTo(text, out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

}  // namespace tovrik
