#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tovrik::platform {
namespace {

std::string Reason(int err) { return std::generic_category().message(err); }

}  // namespace

ReadFileResult ReadWholeFile(const std::string& path) {
  ReadFileResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = "open " + path + ": " + Reason(errno);
    return result;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = "read " + path + ": " + Reason(errno);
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

}  // namespace tovrik::platform
