// SHA-256 (FIPS 180-4) computed incrementally, so that a download can hash
// its body while it streams it to disk, and the parsing of a pinned digest
// written as hex. Small and self-contained on purpose: the downloader needs
// one digest, not a crypto library. A Sha256 object is not shared between
// threads; the free functions are pure. Nothing here throws beyond
// std::bad_alloc.

#ifndef TOVRIK_PACKAGE_SHA256_H_
#define TOVRIK_PACKAGE_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();

  // Feeds `size` more bytes of the message.
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }

  // The digest of everything fed so far. REQUIRES: called once, last.
  Digest Finish();

  // Lower-case hex of `digest` (64 characters).
  static std::string ToHex(const Digest& digest);

  // The lower-case hex form of a pinned digest: 64 hex digits in either
  // case, surrounding white space ignored. Absent for anything else.
  static std::optional<std::string> ParseHex(std::string_view text);

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t block_used_ = 0;  // bytes waiting in block_
  uint64_t total_bytes_ = 0;
};

}  // namespace tovrik

#endif  // TOVRIK_PACKAGE_SHA256_H_
