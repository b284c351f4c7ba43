/*
 * Wraps POSIX file calls so that a failure becomes a result text or a plain false. Both readers go
 * through ReadUpTo, which opens, loops and closes within one call. The file tests each make one
 * stat() call and keep nothing, so an answer may be outdated by the time the caller acts on it;
 * RenameNoReplace therefore leaves the check for an existing target to the kernel.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/error_text.h"

namespace tovrik::platform {

namespace {

ReadFileResult ReadUpTo(const std::string& path, size_t limit, int extra_flags) {
  ReadFileResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  if (fd < 0) {
    result.error = "open " + path + ": " + ErrnoText(errno);
    return result;
  }
  char buf[65536];
  while (result.content.size() < limit) {
    // A read may return fewer bytes than asked, so the rest is worked out anew each round: with a
    // limit of 100000, a full first read of 65536 leaves 34464 to ask for.
    const size_t want = std::min(sizeof(buf), limit - result.content.size());
    ssize_t n = ::read(fd, buf, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = "read " + path + ": " + ErrnoText(errno);
      ::close(fd);
      // A failed read hands back no partial content.
      result.content.clear();
      return result;
    }
    result.content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  result.success = true;
  return result;
}

}  // namespace

ReadFileResult ReadWholeFile(const std::string& path) {
  // Reads until end of file instead of relying on a reported size, which is 0 for many /proc
  // files.
  return ReadUpTo(path, std::numeric_limits<size_t>::max(), 0);
}

ReadFileResult ReadFileStart(const std::string& path, size_t limit) {
  // Never waits for a writer, should the path be a pipe.
  return ReadUpTo(path, limit, O_NONBLOCK);
}

FileSizeResult FileSize(const std::string& path) {
  FileSizeResult result;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    result.error = "stat " + path + ": " + ErrnoText(errno);
    return result;
  }
  result.success = true;
  result.size = static_cast<uint64_t>(st.st_size);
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
  // These two errors mean that the flag or the call is unsupported. Others, such as EEXIST, are
  // final and must not reach the fallback.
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
    // Saved first, because the unlink that takes the new name back may overwrite errno.
    const int err = errno;
    ::unlink(to.c_str());
    result.error = ErrnoFailure("rename", from, err);
    return result;
  }
  result.success = true;
  return result;
}

}  // namespace tovrik::platform
