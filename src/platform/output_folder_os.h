// The system's steps of platform/output_folder: opening the root, opening or
// making one folder below an open one, creating one file below an open
// folder, closing handles, and how long a path may be. Internal to
// output_folder*.cpp; each _posix.cpp / _win32.cpp defines these. Handles
// travel as intptr_t (a descriptor, or a HANDLE on Windows). Nothing throws
// beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_OUTPUT_FOLDER_OS_H_
#define TOVRIK_PLATFORM_OUTPUT_FOLDER_OS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace tovrik::platform::output_folder_os {

// The size of root/segments... as the system counts it, and the largest it
// takes; `unit` names what is counted and `reason` says why a longer path
// is refused.
struct PathMeasure {
  size_t size = 0;
  size_t limit = 0;
  const char* unit = "";
  std::string reason;
};
PathMeasure Measure(const std::string& root,
                    const std::vector<std::string>& segments);

// Creates `root` and its parents when missing (following links) and opens
// it; fails with "create folder <root>: ..." or "open folder <root>: ...".
Result<intptr_t> OpenRoot(const std::string& root);

// Opens the folder `name` below `parent`, creating it when missing, never
// through a link; `path` (its whole path) is for the failure text
// "create folder <path>: <reason>".
Result<intptr_t> OpenFolderBelow(intptr_t parent, const std::string& name,
                                 const std::string& path);

// Creates or truncates the regular file `name` below `parent` for writing;
// a link at its place is removed first and never followed. `path` is for
// failure texts; `mode` as OutputFolder::CreateRegularFile takes it.
Result<intptr_t> CreateFileBelow(intptr_t parent, const std::string& name,
                                 const std::string& path,
                                 std::optional<uint32_t> mode);

// Closes a folder handle that OpenRoot or OpenFolderBelow returned.
void CloseFolder(intptr_t handle);

}  // namespace tovrik::platform::output_folder_os

#endif  // TOVRIK_PLATFORM_OUTPUT_FOLDER_OS_H_
