// Stand-in for platform/file_lock in the Windows build, until its LockFileEx
// form is written: no lock is ever taken.

#include "platform/file_lock.h"

namespace tovrik::platform {

Status FileLock::Lock(const std::string& lock_path, bool) {
  return Status::Error("lock " + lock_path +
                       ": not supported on this system yet");
}

void FileLock::Unlock() noexcept {}

}  // namespace tovrik::platform
