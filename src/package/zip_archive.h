// Unpacks a whole ZIP archive into a folder, reading the archive through
// its central directory (ZIP64 included; single-volume only). Entries stored,
// compressed with DEFLATE (zlib raw inflate) or with Deflate64 are read; any
// other method, and any encrypted entry, fails. Every entry's CRC-32 and size
// are checked, and no byte beyond an entry's declared size is ever written.
// A damaged directory (records outside the file, overlapping entries, local
// headers that disagree with the central ones) fails with a text naming the
// fault.
//
// Entries that would land outside the folder (absolute names, drive letters,
// ".." segments that climb above it, "\" taken as a separator, NUL bytes)
// fail the unpacking; a ".." that stays inside is resolved by the name alone
// ("a/../b" is written as "b"). Writing never follows a link below the
// folder: a link already on the way fails the entry, and one at a file's
// place is removed and the file written in its stead, leaving the link's
// target as it was. Links are never created:
// a link entry (Unix mode S_IFLNK) is written as a plain file holding the
// link's target, with default permissions. A file entry made on Unix gets
// its permission bits (mode & 0777, never setuid, setgid or sticky); other
// files get 0666 less the umask when new and keep theirs when overwritten.
// Folders get the default permissions.
//
// An entry whose path, the folder's own included, is longer than a path
// name may be (PATH_MAX) fails as an entry that cannot be written; memory
// and open descriptors do not grow with the depth of a name.
//
// The folder and its parents are created when the first entry is written
// (an archive without entries creates nothing); links in the folder's own
// path are followed. Existing files are overwritten, other files stay. The
// entries are written one after another in directory order; the first
// failure ends the unpacking, what was written before it stays, and the
// failing file may be left partly written. Never throws; thread-safe (no
// shared state).

#ifndef TOVRIK_PACKAGE_ZIP_ARCHIVE_H_
#define TOVRIK_PACKAGE_ZIP_ARCHIVE_H_

#include <cstdint>
#include <string>

#include "base/status.h"

namespace tovrik::Zip {

// Unpacks every entry of the archive at `archive_path` under `folder`.
// `files`, when given, counts the file entries written, those written before
// a failure included.
Status ExtractArchive(const std::string& archive_path,
                      const std::string& folder,
                      uint64_t* files = nullptr) noexcept;

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_ARCHIVE_H_
