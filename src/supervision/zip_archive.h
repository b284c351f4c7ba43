// Unpacks a whole ZIP archive into a folder, reading the archive through
// its central directory. Entries stored, compressed with DEFLATE (zlib raw
// inflate) or with Deflate64 are read; any other method fails. Every
// entry's CRC-32 and size are checked, and no entry is written beyond its
// declared size. Entries that would land outside the folder (absolute
// names, ".." segments, backslash tricks, links on the way) fail the
// unpacking, and writing never follows a link. Folders are created as
// needed; existing files are overwritten; the first failure ends the
// unpacking and what was written before it stays. Never throws;
// thread-safe (no shared state).

#ifndef TOVRIK_SUPERVISION_ZIP_ARCHIVE_H_
#define TOVRIK_SUPERVISION_ZIP_ARCHIVE_H_

#include <cstdint>
#include <string>

namespace tovrik::Zip {

struct [[nodiscard]] ExtractResult {
  bool success = false;
  std::string error;   // empty exactly when success is true
  uint64_t files = 0;  // file entries written
};

// Unpacks every entry of the archive at `archive_path` under `folder`.
ExtractResult ExtractArchive(const std::string& archive_path,
                             const std::string& folder) noexcept;

}  // namespace tovrik::Zip

#endif  // TOVRIK_SUPERVISION_ZIP_ARCHIVE_H_
