// Whole-file replacement that never leaves a half-written file behind: the
// new content goes to a new file in the same folder, is flushed to disk,
// takes the old file's permission bits (and owner, where allowed), and is
// renamed over the old name; the folder is flushed after. A reader, a crash
// or a full disk at any moment sees the old file whole or the new one whole.
// New files that writers killed mid-rewrite left beside the file are
// removed by the next rewrite. Where no new file may be made in the folder
// but the file itself may be written, it is rewritten in place instead
// (room reserved first, then written, cut to length and flushed): it keeps
// its owner and mode, and only a crash in the middle of that write can
// leave it torn. Failures come back as a Status with
// "<operation> <path>: <reason>" texts; nothing throws. Thread-safe;
// concurrent writers of one file need a lock of their own (FileLock), or
// the last rename wins.

#ifndef TOVRIK_PLATFORM_ATOMIC_WRITE_H_
#define TOVRIK_PLATFORM_ATOMIC_WRITE_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace tovrik::platform {

// Replaces the content of the file at `path` by `content`, creating the file
// (mode 0666 less the umask) when missing. A link at `path` is followed and
// its target replaced. Fails without touching the old file when it may not
// be written, a missing file's folder may not be written, or any write or
// flush of the new file fails; the new file is then removed.
Status WriteFileAtomically(const std::string& path,
                           std::string_view content) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ATOMIC_WRITE_H_
