#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/exclusive_file.h"

namespace tovrik::platform {

Status ExclusiveFile::Open(const std::string& path) {
  path_ = path;
  held_by_another_ = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error(ErrnoFailure("open", path, errno));
  writer_ = fd;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    held_by_another_ = errno == EWOULDBLOCK;
    return Status::Error(ErrnoFailure("lock", path, errno));
  }
  // The lock belongs to the open file, which this handle keeps open after
  // the writing handle is closed.
  const int holder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (holder < 0) return Status::Error(ErrnoFailure("lock", path, errno));
  holder_ = holder;
  // Only a file with content is cut: on ext4 a truncation makes the close
  // write the whole new file out at once.
  struct stat st;
  if (::fstat(fd, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
    return Status::Error(ErrnoFailure("truncate", path, errno));
  }
  return Status::Ok();
}

Status ExclusiveFile::Write(const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(static_cast<int>(writer_), data + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Error(ErrnoFailure("write", path_, errno));
    at += static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status ExclusiveFile::CloseWriting() {
  if (writer_ < 0) return Status::Ok();
  const int fd = static_cast<int>(writer_);
  writer_ = -1;
  if (::close(fd) != 0)
    return Status::Error(ErrnoFailure("close", path_, errno));
  return Status::Ok();
}

void ExclusiveFile::Release() {
  (void)CloseWriting();
  if (holder_ >= 0) ::close(static_cast<int>(holder_));
  holder_ = -1;
}

}  // namespace tovrik::platform
