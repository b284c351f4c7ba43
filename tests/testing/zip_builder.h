// Builds ZIP archives in memory for tests: stored or DEFLATE entries (or any
// method code with raw payload bytes), folder entries, chosen Unix modes,
// ZIP64 records and data descriptors, and deliberate damage (a wrong CRC or
// declared size, a local header that disagrees with the central one, a
// misplaced local header or central directory) for the hostile cases.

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
  uint32_t unix_mode = 0;                      // e.g. 0100755; 0 for none
  std::optional<uint32_t> crc = std::nullopt;  // overrides the true CRC-32
  std::optional<uint32_t> uncompressed_size =
      std::nullopt;  // overrides the true size
  // Damage and rarer forms; unset means the honest value.
  std::optional<uint16_t> method_code =
      std::nullopt;  // written in place of `method`
  std::optional<std::string> payload =
      std::nullopt;  // written as the compressed bytes
  std::optional<std::string> local_name =
      std::nullopt;  // name in the local header
  std::optional<uint16_t> local_method =
      std::nullopt;  // method in the local header
  std::optional<uint32_t> local_offset =
      std::nullopt;              // the central directory's offset
  uint16_t flags = 0;            // general purpose flags (1 = encrypted)
  bool data_descriptor = false;  // sizes and CRC after the data (flag 8)
};

struct ZipArchiveSpec {
  bool zip64 = false;  // ZIP64 end records and extra fields for every entry
  std::optional<uint32_t> directory_offset =
      std::nullopt;          // overrides the true offset
  std::string comment = "";  // archive comment
};

// The bytes of an archive holding `entries` in order.
std::string BuildZip(const std::vector<ZipEntrySpec>& entries,
                     const ZipArchiveSpec& archive = {});

// Raw DEFLATE (no zlib header) of `data`.
std::string RawDeflate(const std::string& data);

uint32_t Crc32(const std::string& data);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_ZIP_BUILDER_H_
