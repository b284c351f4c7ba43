#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/error_text.h"
#include "platform/files.h"

namespace tovrik::platform {

namespace {

Result<std::string> ReadUpTo(const std::string& path, size_t limit,
                             int extra_flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  if (fd < 0) return Status::Error(ErrnoFailure("open", path, errno));
  std::string content;
  char buf[65536];
  while (content.size() < limit) {
    const size_t want = std::min(sizeof(buf), limit - content.size());
    ssize_t n = ::read(fd, buf, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Status::Error(ErrnoFailure("read", path, err));
    }
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  return ReadUpTo(path, std::numeric_limits<size_t>::max(), 0);
}

Result<std::string> ReadFileStart(const std::string& path, size_t limit) {
  // Never waits for a writer, should the path be a pipe.
  return ReadUpTo(path, limit, O_NONBLOCK);
}

Result<uint64_t> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Status::Error(ErrnoFailure("stat", path, errno));
  }
  return static_cast<uint64_t>(st.st_size);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef __linux__
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return Status::Error(ErrnoFailure("rename", from, errno));
  }
#endif
  // Without an atomic no-replace rename (another system, or a file system
  // that lacks it): a hard link fails on an existing `to`, then the old
  // name goes. linkat with no flags links a link itself, not its target.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    return Status::Error(ErrnoFailure("rename", from, errno));
  }
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return Status::Error(ErrnoFailure("rename", from, err));
  }
  return Status::Ok();
}

}  // namespace tovrik::platform
