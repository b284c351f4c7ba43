// The one UTF-8 decoder of the program. An ill-formed sequence is read as
// Unicode's recommended practice reads it ("substitution of maximal
// subparts"): its longest start that could still have begun a valid
// sequence is consumed whole and stands for one U+FFFD, so a sequence cut
// off by the end of a text gives one U+FFFD, and a stray byte gives one.
// Pure, inline (the JSON writer calls it per character), never throws.

#ifndef TOVRIK_BASE_UTF8_H_
#define TOVRIK_BASE_UTF8_H_

#include <cstddef>

namespace tovrik::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;  // kReplacement when !valid
  size_t length;        // bytes consumed, at least 1
  bool valid;           // false for an ill-formed sequence
};

// Decodes the code point at `p`. REQUIRES: available >= 1.
inline Decoded DecodeAt(const unsigned char* p, size_t available) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  if (lead < 0xC2 || lead > 0xF4) return {kReplacement, 1, false};
  size_t trail;
  char32_t c;
  unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0xE0) {
    trail = 1, c = lead & 0x1F;
  } else if (lead < 0xF0) {
    trail = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else {
    trail = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  }
  for (size_t k = 1; k <= trail; ++k) {
    if (k >= available || p[k] < low || p[k] > high) {
      return {kReplacement, k, false};
    }
    c = (c << 6) | (p[k] & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {c, trail + 1, true};
}

}  // namespace tovrik::utf8

#endif  // TOVRIK_BASE_UTF8_H_
