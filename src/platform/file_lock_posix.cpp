#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens the file for writing when allowed (a lock on a network file system
// may need it); a file that is only readable to us can be locked as well.
// O_NONBLOCK keeps a pipe at the path from blocking the open.
int OpenExisting(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0 && errno == EACCES)
    fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  return fd;
}

// OpenExisting, making a missing file when `create` is set. A link that
// leads nowhere is never followed to make its target.
int OpenToLock(const std::string& path, bool create) {
  int fd = OpenExisting(path);
  if (fd >= 0 || errno != ENOENT || !create) return fd;
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  return OpenExisting(path);  // made by another meanwhile, or a link
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks the file open at `fd`, waiting for another holder.
bool WaitForLock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

Status FileLock::Lock(const std::string& path, bool create) {
  std::unique_lock<std::mutex> process_lock(ProcessMutex());
  for (;;) {
    const int fd = OpenToLock(path, create);
    if (fd < 0) return Status::Error(ErrnoFailure("open", path, errno));
    struct stat locked;
    if (::fstat(fd, &locked) != 0) {
      const int err = errno;
      ::close(fd);
      return Status::Error(ErrnoFailure("stat", path, err));
    }
    if (!S_ISREG(locked.st_mode)) {  // a folder fails to open for writing
      ::close(fd);
      return Status::Error("open " + path + ": not a regular file");
    }
    if (!WaitForLock(fd)) {
      const int err = errno;
      ::close(fd);
      return Status::Error(ErrnoFailure("lock", path, err));
    }
    // The holder we waited for may have replaced the file: the lock then
    // guards a file that the name no longer means.
    struct stat current;
    if (::stat(path.c_str(), &current) == 0 && SameFile(locked, current)) {
      held_ = fd;
      process_lock_ = std::move(process_lock);
      return Status::Ok();
    }
    ::close(fd);
  }
}

void FileLock::Unlock() noexcept {
  if (held_ < 0) return;
  const int fd = static_cast<int>(held_);
  ::flock(fd, LOCK_UN);
  ::close(fd);  // closing would release it too; unlocking first is explicit
  held_ = -1;
  process_lock_.unlock();
}

}  // namespace tovrik::platform
