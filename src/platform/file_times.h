// When a file or folder came into being, as far as the file system tells.
// The birth time from statx() is used where the file system records it
// (ext4, btrfs, xfs, tmpfs on recent kernels). Where it does not (older
// kernels, some network and overlay file systems), the older of the
// status-change and modification times stands in: for a folder that is
// the last time an entry was added, removed or renamed in it, which for a
// version folder written once by an unpacking is close to when it was made.
// Nothing here throws beyond std::bad_alloc; thread-safe.

#ifndef TOVRIK_PLATFORM_FILE_TIMES_H_
#define TOVRIK_PLATFORM_FILE_TIMES_H_

#include <chrono>
#include <string>

#include "base/status.h"

namespace tovrik::platform {

struct FileCreation {
  std::chrono::system_clock::time_point time;
  bool is_birth_time = false;  // false when a fallback time stands in
};

// The creation time of `path` (a link is followed); fails with
// "statx <path>: <reason>".
Result<FileCreation> CreationTime(const std::string& path);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILE_TIMES_H_
