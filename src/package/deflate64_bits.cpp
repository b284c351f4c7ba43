/*
 * Turns code lengths into the lookup tables that the inflater decodes with, and refills the bit
 * reader's input buffer.
 */
#include "package/deflate64_bits.h"

#include <algorithm>
#include <cstring>

namespace tovrik::Deflate64 {
namespace {

// Huffman codes arrive highest bit first, but the reader puts the first bit lowest: code 6 (110)
// becomes 3 (011).
uint32_t Reverse(uint32_t code, int len) {
  uint32_t reversed = 0;
  for (int i = 0; i < len; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

bool BuildHuffman(const uint8_t* lengths, size_t count, Huffman* code) {
  int per_length[kMaxCodeBits + 1] = {};
  for (size_t i = 0; i < count; ++i) ++per_length[lengths[i]];
  per_length[0] = 0;
  int left = 1;
  int longest = 0;
  uint32_t next[kMaxCodeBits + 1] = {};
  uint32_t first = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    // left counts the codes still free at this length; three codes of length 1 give 2 - 3 = -1.
    left = (left << 1) - per_length[len];
    if (left < 0) return false;
    if (per_length[len] != 0) longest = len;
    first = (first + static_cast<uint32_t>(per_length[len - 1])) << 1;
    next[len] = first;
  }
  // An empty code still gets a table, all of whose entries are invalid.
  code->bits = std::max(longest, 1);
  code->table.assign(size_t{1} << code->bits, 0);
  for (size_t sym = 0; sym < count; ++sym) {
    const int len = lengths[sym];
    if (len == 0) continue;
    const auto entry = static_cast<uint16_t>((len << kSymbolBits) | sym);
    // The index bits above a code belong to whatever follows it, so a 2-bit code in a 4-bit table
    // fills 4 slots.
    for (size_t i = Reverse(next[len]++, len); i < code->table.size();
         i += size_t{1} << len) {
      code->table[i] = entry;
    }
  }
  return true;
}

bool BitReader::TakeBytes(uint8_t* out, size_t len) {
  // Fill may already have pulled whole bytes into bits_; they precede those in in_.
  while (len > 0 && count_ >= 8) {
    *out++ = static_cast<uint8_t>(bits_);
    Drop(8);
    --len;
  }
  while (len > 0) {
    if (pos_ == end_ && !Refill()) return false;
    const size_t n = std::min(len, end_ - pos_);
    std::memcpy(out, in_.data() + pos_, n);
    pos_ += n;
    out += n;
    len -= n;
  }
  return true;
}

bool BitReader::Refill() {
  // After a read of 0 the callback is not asked again.
  if (at_end_) return false;
  pos_ = 0;
  end_ = read_(in_.data(), in_.size());
  if (end_ == 0) at_end_ = true;
  return end_ > 0;
}

}  // namespace tovrik::Deflate64
