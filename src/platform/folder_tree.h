// Deletes a folder with everything in it without ever following a link:
// a link (on Windows any reparse point: a symlink or a junction) inside the
// tree is deleted itself, never entered, so nothing outside the tree is
// touched; a link at `path` itself is deleted, not what it points at. A
// missing `path` is no failure. Failures come back as a std::error_code for
// callers that classify them (permission or I/O); its message is the
// system's. POSIX systems use std::filesystem::remove_all, which already
// works this way; Windows has its own walk, since the library's follows
// links there. Throws only std::bad_alloc; thread-safe.

#ifndef TOVRIK_PLATFORM_FOLDER_TREE_H_
#define TOVRIK_PLATFORM_FOLDER_TREE_H_

#include <string>
#include <system_error>

namespace tovrik::platform {

// Deletes `path` (UTF-8) and everything below it; empty on success.
[[nodiscard]] std::error_code RemoveTree(const std::string& path);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FOLDER_TREE_H_
