#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/file_lock.h"

namespace tovrik::platform {
namespace {

std::mutex& ProcessMutex() {
  static std::mutex mu;
  return mu;
}

// Opens the lock file for writing when allowed; a lock file that another
// user created may only be readable to us, which flock accepts as well.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0) errno = EACCES;  // the reason the lock file cannot be made
  }
  return fd;
}

}  // namespace

LockResult FileLock::Lock(const std::string& lock_path) {
  std::unique_lock<std::mutex> process_lock(ProcessMutex());
  int fd = OpenLockFile(lock_path);
  if (fd < 0) return {false, ErrnoFailure("open", lock_path, errno)};
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return {false, ErrnoFailure("lock", lock_path, err)};
  }
  fd_ = fd;
  process_lock_ = std::move(process_lock);
  return {true, ""};
}

void FileLock::Unlock() noexcept {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);  // closing would release it too; unlocking first is explicit
  fd_ = -1;
  process_lock_.unlock();
}

}  // namespace tovrik::platform
