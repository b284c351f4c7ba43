// Builds ZIP archives in memory for tests: stored or DEFLATE entries, folder
// entries, chosen Unix modes, and deliberate damage (a wrong CRC, a wrong
// declared size) for the hostile cases.

#ifndef TOVRIK_TESTS_TESTING_ZIP_BUILDER_H_
#define TOVRIK_TESTS_TESTING_ZIP_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrik::test {

struct ZipEntrySpec {
  enum class Method { kStored = 0, kDeflate = 8 };
  std::string name;  // "dir/" for a folder entry
  std::string data;
  Method method = Method::kDeflate;
  uint32_t unix_mode = 0;                   // e.g. 0100755; 0 for none
  std::optional<uint32_t> crc;              // overrides the true CRC-32
  std::optional<uint32_t> uncompressed_size;  // overrides the true size
};

// The bytes of an archive holding `entries` in order.
std::string BuildZip(const std::vector<ZipEntrySpec>& entries);

// Raw DEFLATE (no zlib header) of `data`.
std::string RawDeflate(const std::string& data);

uint32_t Crc32(const std::string& data);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_ZIP_BUILDER_H_
