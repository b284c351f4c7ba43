// The input side of the Deflate64 inflater: a reader of least-significant-
// bit-first bit fields over a pulled byte stream, and canonical Huffman
// codes as single lookup tables. Internal to deflate64.cpp (and its tests).
// Nothing throws beyond std::bad_alloc; an object belongs to one thread.

#ifndef TOVRIK_PACKAGE_DEFLATE64_BITS_H_
#define TOVRIK_PACKAGE_DEFLATE64_BITS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/deflate64.h"

namespace tovrik::Deflate64 {

constexpr int kMaxCodeBits = 15;
constexpr int kSymbolBits = 9;  // symbols are below 512

// A canonical Huffman code as one table indexed by the next `bits` input
// bits; an entry is (code length << kSymbolBits) | symbol, or 0 where no
// code matches (the unused patterns of an incomplete code).
struct Huffman {
  std::vector<uint16_t> table;
  int bits = 0;
};

// Builds the code for symbols 0..count-1 with the given code lengths
// (0 = unused). False for an over-subscribed set of lengths.
bool BuildHuffman(const uint8_t* lengths, size_t count, Huffman* code);

class BitReader {
 public:
  explicit BitReader(const ReadFn& read) : read_(read), in_(kInputSize) {}

  // Makes at least `n` (at most 32) bits available when the input holds
  // them; returns the number available.
  int Fill(int n) {
    while (count_ < n) {
      if (pos_ == end_ && !Refill()) break;
      bits_ |= uint64_t{in_[pos_++]} << count_;
      count_ += 8;
    }
    return count_;
  }
  // The next `n` bits; bits past the end of input read as 0.
  uint32_t Peek(int n) const {
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  // REQUIRES: n bits available.
  void Drop(int n) {
    bits_ >>= n;
    count_ -= n;
  }
  bool Take(int n, uint32_t* value) {
    if (Fill(n) < n) return false;
    *value = Peek(n);
    Drop(n);
    return true;
  }
  void AlignToByte() { Drop(count_ % 8); }
  // Copies `len` whole bytes; REQUIRES: aligned. False when input ends.
  bool TakeBytes(uint8_t* out, size_t len);

 private:
  static constexpr size_t kInputSize = 32 * 1024;
  bool Refill();

  const ReadFn& read_;
  std::vector<uint8_t> in_;
  size_t pos_ = 0;  // next unread byte of in_
  size_t end_ = 0;  // end of the bytes read into in_
  bool at_end_ = false;
  uint64_t bits_ = 0;  // pending bits, least significant first
  int count_ = 0;      // number of pending bits
};

}  // namespace tovrik::Deflate64

#endif  // TOVRIK_PACKAGE_DEFLATE64_BITS_H_
