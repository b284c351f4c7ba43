// File reads (whole or the first bytes), sizes, the file tests the program
// needs, a rename that never replaces, and the platform's line end for text
// files it writes. Failures come back as a Status or Result with
// "<operation> <path>: <reason>" texts; nothing throws beyond std::bad_alloc.
// Thread-safe.

#ifndef TOVRIK_PLATFORM_FILES_H_
#define TOVRIK_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tovrik::platform {

// The line end of text files written on this platform.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// The whole content (its bytes) of the file at `path`; fails with
// "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);

// At most the first `limit` bytes of the file at `path`; fails as
// ReadWholeFile does.
Result<std::string> ReadFileStart(const std::string& path, size_t limit);

// The size in bytes of the file at `path` (following links); fails with
// "stat <path>: <reason>".
Result<uint64_t> FileSize(const std::string& path);

// True when a regular file (or a link to one) exists at `path`.
bool IsRegularFile(const std::string& path);

// True when a folder (or a link to one) exists at `path`.
bool IsDirectory(const std::string& path);

// True when anything (following links) exists at `path`.
bool PathExists(const std::string& path);

// Renames `from` (a link itself, not its target) to `to` in one step,
// failing with "rename <from>: <reason>" when anything, even a dangling
// link, is at `to`; that entry is never replaced.
Status RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILES_H_
