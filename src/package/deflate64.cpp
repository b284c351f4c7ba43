/*
 * Inflates block by block into one 256 KiB buffer that holds both the output not yet handed on and
 * the history that matches copy from. Run reads each block header and calls the decoder for its
 * type; fixed and dynamic blocks differ only in where their Huffman codes come from and share one
 * symbol loop. A step that fails leaves its reason in status_ and returns false, which ends the
 * run. Room is made before output is stored, so the copies do not check the end of the buffer.
 */
#include "package/deflate64.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/deflate64_bits.h"

namespace tovrik::Deflate64 {
namespace {

constexpr size_t kWindowSize = 65536;
// The longest length, 3 + 65535. It also covers a stored block, which holds at most 65535 bytes.
constexpr size_t kMaxMatch = 65538;
// A slide leaves 65536 bytes, and at least 131071 more arrive before the next one, so moving the
// window stays cheap.
constexpr size_t kOutSize = 4 * kWindowSize;
constexpr size_t kLiteralCodes = 288;
constexpr size_t kDistanceCodes = 32;

// Length codes 257..285; code 285 is Deflate64's 16-extra-bit length.
constexpr uint16_t kLengthBase[29] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// Read at the same index as kLengthBase: code 265 is index 8, base 11 with 1 extra bit, so 11 or
// 12.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                      1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                      4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistanceBase[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// Code 31 reaches 49153 + 16383 = 65536, exactly one window back.
constexpr uint8_t kDistanceExtra[32] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

class Inflater {
 public:
  Inflater(const ReadFn& read, const WriteFn& write)
      : in_(read), write_(write), out_(kOutSize) {}

  Status Run() {
    bool final_block = false;
    while (!final_block) {
      uint32_t header = 0;
      if (!in_.Take(3, &header)) {
        Truncated();
        return status_;
      }
      // The low bit marks the last block and the upper two give the type: 5 is a last block with
      // dynamic codes.
      final_block = (header & 1) != 0;
      bool ok = false;
      switch (header >> 1) {
        case 0:
          ok = Stored();
          break;
        case 1:
          ok = Fixed();
          break;
        case 2:
          ok = Dynamic();
          break;
        default:
          ok = Invalid("invalid block type");
          break;
      }
      if (!ok) return status_;
    }
    // MakeRoom hands output on only when the buffer is nearly full, so the rest leaves here.
    if (!Flush()) return status_;
    return Status::Ok();
  }

 private:
  // Both record why the inflation ends and return false.
  bool Truncated() {
    status_ = Status::Error("the Deflate64 stream is truncated");
    return false;
  }
  bool Invalid(const char* why) {
    status_ = Status::Error(std::string("invalid Deflate64 data: ") + why);
    return false;
  }

  // Hands the pending output on; then, when the buffer is nearly full,
  // keeps only the last window of history at its start.
  bool Flush() {
    if (pos_ > flushed_) {
      status_ = write_(&out_[flushed_], pos_ - flushed_);
      if (!status_.ok()) return false;
    }
    flushed_ = pos_;
    return true;
  }
  bool MakeRoom() {
    if (pos_ <= kOutSize - kMaxMatch) return true;
    if (!Flush()) return false;
    // The flush has to come first, since the move overwrites old output. pos_ is at least 196607
    // here, so source and destination do not overlap.
    std::memmove(out_.data(), out_.data() + pos_ - kWindowSize, kWindowSize);
    pos_ = flushed_ = kWindowSize;
    return true;
  }

  bool Stored() {
    in_.AlignToByte();
    uint32_t len = 0, nlen = 0;
    if (!in_.Take(16, &len) || !in_.Take(16, &nlen)) return Truncated();
    // nlen is the complement of len: 5 goes with 0xFFFA.
    if ((len ^ 0xFFFF) != nlen) {
      return Invalid("stored block length check failed");
    }
    if (!MakeRoom()) return false;
    if (!in_.TakeBytes(&out_[pos_], len)) return Truncated();
    pos_ += len;
    total_ += len;
    return true;
  }

  bool Fixed() {
    if (fixed_literals_.table.empty()) {
      // These lengths fill both codes exactly, so building them cannot fail.
      uint8_t lengths[kLiteralCodes + kDistanceCodes];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + kLiteralCodes, 8);
      std::fill(lengths + kLiteralCodes, std::end(lengths), 5);
      (void)BuildHuffman(lengths, kLiteralCodes, &fixed_literals_);
      (void)BuildHuffman(lengths + kLiteralCodes, kDistanceCodes,
                         &fixed_distances_);
    }
    return Codes(fixed_literals_, fixed_distances_);
  }

  bool Dynamic() {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!in_.Take(5, &hlit) || !in_.Take(5, &hdist) || !in_.Take(4, &hclen)) {
      return Truncated();
    }
    // The ranges become 257..288 and 1..32, so their sum never exceeds the 320 entries of lengths.
    hlit += 257;
    hdist += 1;
    hclen += 4;
    uint8_t code_lengths[19] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
      uint32_t v = 0;
      if (!in_.Take(3, &v)) return Truncated();
      code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
    }
    Huffman length_code;
    if (!BuildHuffman(code_lengths, 19, &length_code)) {
      return Invalid("over-subscribed code length code");
    }
    uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
    // Both sets are read as one run, because a repeat may cross from the literal lengths into the
    // distance lengths.
    if (!ReadLengths(length_code, hlit + hdist, lengths)) return false;
    if (lengths[256] == 0) return Invalid("no end-of-block code");
    if (!BuildHuffman(lengths, hlit, &literals_) ||
        !BuildHuffman(lengths + hlit, hdist, &distances_)) {
      return Invalid("over-subscribed literal or distance code");
    }
    return Codes(literals_, distances_);
  }

  bool ReadLengths(const Huffman& code, size_t count, uint8_t* lengths) {
    size_t i = 0;
    while (i < count) {
      int sym = 0;
      if (!Decode(code, &sym)) return false;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      if (sym == 16 && i == 0) return Invalid("repeat of no length");
      // 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11 to 138 zeros.
      const uint8_t value = sym == 16 ? lengths[i - 1] : 0;
      const int extra_bits = sym == 16 ? 2 : sym == 17 ? 3 : 7;
      const uint32_t base = sym == 16 ? 3 : sym == 17 ? 3 : 11;
      uint32_t repeat = 0;
      if (!in_.Take(extra_bits, &repeat)) return Truncated();
      repeat += base;
      if (repeat > count - i) return Invalid("too many code lengths");
      std::memset(lengths + i, value, repeat);
      i += repeat;
    }
    return true;
  }

  bool Decode(const Huffman& code, int* symbol) {
    const int available = in_.Fill(code.bits);
    // Near the end of input the index is padded with zero bits, so a short last code is still
    // found: with 7 bits left and a 9-bit table, a 7-bit code decodes.
    const uint16_t entry = code.table[in_.Peek(code.bits)];
    const int len = entry >> kSymbolBits;
    if (len == 0 && available >= code.bits) {
      return Invalid("invalid Huffman code");
    }
    if (len == 0 || len > available) return Truncated();
    in_.Drop(len);
    *symbol = entry & ((1 << kSymbolBits) - 1);
    return true;
  }

  bool Codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      if (!MakeRoom()) return false;
      int sym = 0;
      if (!Decode(literals, &sym)) return false;
      if (sym < 256) {
        out_[pos_++] = static_cast<uint8_t>(sym);
        ++total_;
      } else if (sym == 256) {
        return true;
      } else if (!CopyMatch(sym - 257, distances)) {
        return false;
      }
    }
  }

  bool CopyMatch(int length_index, const Huffman& distances) {
    // Symbols 286 and 287 can be decoded but have no entry in the length tables.
    if (length_index >= 29) return Invalid("invalid length code");
    uint32_t extra = 0;
    if (!in_.Take(kLengthExtra[length_index], &extra)) return Truncated();
    const size_t len = kLengthBase[length_index] + extra;
    int dsym = 0;
    if (!Decode(distances, &dsym)) return false;
    if (!in_.Take(kDistanceExtra[dsym], &extra)) return Truncated();
    const size_t distance = kDistanceBase[dsym] + extra;
    // Until the first slide pos_ equals total_, and afterwards at least a whole window lies before
    // pos_, so this one test keeps src inside out_.
    if (distance > total_) return Invalid("distance too far back");
    uint8_t* dst = &out_[pos_];
    const uint8_t* src = dst - distance;
    if (distance >= len) {
      std::memcpy(dst, src, len);
    } else {
      // The match overlaps its own output, so bytes are copied in order: after "ab", distance 2
      // and length 5 give "ababa".
      for (size_t i = 0; i < len; ++i) dst[i] = src[i];
    }
    pos_ += len;
    total_ += len;
    return true;
  }

  BitReader in_;
  // Only a reference, so the callback must outlive the inflater.
  const WriteFn& write_;
  std::vector<uint8_t> out_;
  size_t pos_ = 0;      // next free byte of out_
  size_t flushed_ = 0;  // out_[0, flushed_) has been handed on
  uint64_t total_ = 0;  // bytes inflated so far
  Status status_;       // why the inflation ended early
  Huffman literals_, distances_, fixed_literals_, fixed_distances_;
};

}  // namespace

Status Inflate(const ReadFn& read, const WriteFn& write) {
  Inflater inflater(read, write);
  return inflater.Run();
}

}  // namespace tovrik::Deflate64
