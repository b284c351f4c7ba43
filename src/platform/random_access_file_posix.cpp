#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/random_access_file.h"

namespace tovrik::platform {

Result<std::unique_ptr<RandomAccessFile>> RandomAccessFile::Open(
    const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error(ErrnoFailure("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Status::Error(ErrnoFailure("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Error("open " + path + ": not a regular file");
  }
  return std::unique_ptr<RandomAccessFile>(
      new RandomAccessFile(fd, static_cast<uint64_t>(st.st_size), path));
}

RandomAccessFile::~RandomAccessFile() { ::close(fd_); }

Result<size_t> RandomAccessFile::ReadAt(uint64_t offset, void* out,
                                        size_t len) const {
  auto* dest = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd_, dest + done, len - done,
                        static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Error(ErrnoFailure("read", path_, errno));
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace tovrik::platform
