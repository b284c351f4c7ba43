// Whole-file replacement that never leaves a half-written file behind: the
// new content goes to a new file in the same folder, is flushed to disk,
// takes the old file's attributes, and is renamed over the old name in one
// step. A reader, a crash or a full disk at any moment sees the old file
// whole or the new one whole. The attributes taken are, on POSIX systems,
// the permission bits and the owner (where allowed; the folder is flushed
// after the rename), and on Windows the hidden, system, archive and
// not-indexed attributes and the access list; a Windows rename that finds
// the old file open elsewhere is retried for up to 2 s (readers hold it
// only for a moment). New files that writers ended mid-rewrite left beside
// the file are removed by the next rewrite. Where no new file may be made
// in the folder but the file itself may be written, it is rewritten in
// place instead (room reserved first, then written, cut to length and
// flushed): it keeps its owner, mode and attributes, and only a crash in
// the middle of that write can leave it torn. Failures come back as a
// Status with "<operation> <path>: <reason>" texts (the system's message as
// reason); nothing throws. Thread-safe; concurrent writers of one file
// need a lock of their own (FileLock), or the last rename wins.

#ifndef TOVRIK_PLATFORM_ATOMIC_WRITE_H_
#define TOVRIK_PLATFORM_ATOMIC_WRITE_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace tovrik::platform {

// Replaces the content of the file at `path` by `content`, creating the file
// when missing (on POSIX systems with mode 0666 less the umask). A link at
// `path` is followed and its target replaced. Fails without touching the old
// file when it may not be written (read-only), a missing file's folder may not
// be written, or any write or flush of the new file fails; the new file is then
// removed.
Status WriteFileAtomically(const std::string& path,
                           std::string_view content) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ATOMIC_WRITE_H_
