// Reads the table of contents of a ZIP archive: the end of central directory
// record (with its ZIP64 form) and every central directory entry. All reads
// are bounds-checked against the source; a damaged or hostile directory
// (records outside the file, counts that do not fit, two entries at one
// local header, a local header inside the directory) comes back as a failed
// result naming the fault. Single-volume archives only. Each entry also gets
// the offset its local data must end by (the next local header, the central
// directory or the end records), so that overlapping entries are caught when
// their local header is read (zip_local_header.h). Nothing throws beyond
// std::bad_alloc; no shared state.

#ifndef TOVRIK_PACKAGE_ZIP_DIRECTORY_H_
#define TOVRIK_PACKAGE_ZIP_DIRECTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "package/zip_source.h"

namespace tovrik::Zip {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodDeflate64 = 9;

constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagDataDescriptor = 1 << 3;

struct Entry {
  std::string name;      // bytes as stored; may hold anything, NUL included
  uint16_t made_by = 0;  // "version made by"; high byte is the host system
  uint16_t flags = 0;    // general purpose bit flag
  uint16_t method = 0;   // compression method
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t external_attributes = 0;
  uint64_t local_header_offset = 0;
  uint64_t data_limit = 0;  // offset by which the local header + data end

  bool IsEncrypted() const { return (flags & kFlagEncrypted) != 0; }
  // The Unix st_mode the archive records, when it was made on Unix and
  // records one.
  std::optional<uint32_t> UnixMode() const;
};

// The entries in central directory order.
Result<std::vector<Entry>> ReadDirectory(ByteSource& source);

// `entry "<name>"`, with bytes outside printable ASCII as \xNN, for errors.
std::string Describe(const Entry& entry);

inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Load32(const uint8_t* p) {
  return Load16(p) | (static_cast<uint32_t>(Load16(p + 2)) << 16);
}
inline uint64_t Load64(const uint8_t* p) {
  return Load32(p) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_DIRECTORY_H_
