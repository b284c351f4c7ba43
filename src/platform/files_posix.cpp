#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/error_text.h"

namespace tovrik::platform {

ReadFileResult ReadWholeFile(const std::string& path) {
  ReadFileResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = "open " + path + ": " + ErrnoText(errno);
    return result;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = "read " + path + ": " + ErrnoText(errno);
      ::close(fd);
      result.content.clear();
      return result;
    }
    result.content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  result.success = true;
  return result;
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

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
  RenameResult result;
#ifdef __linux__
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    result.success = true;
    return result;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    result.error = ErrnoFailure("rename", from, errno);
    return result;
  }
#endif
  // Without an atomic no-replace rename (another system, or a file system
  // that lacks it): a hard link fails on an existing `to`, then the old
  // name goes. linkat with no flags links a link itself, not its target.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    result.error = ErrnoFailure("rename", from, errno);
    return result;
  }
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    result.error = ErrnoFailure("rename", from, err);
    return result;
  }
  result.success = true;
  return result;
}

}  // namespace tovrik::platform
