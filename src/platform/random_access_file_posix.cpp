/*
 * Opens regular files for reading and serves positional reads from them. Open hands the descriptor
 * and the fstat size to a RandomAccessFile, whose destructor closes the descriptor. ReadAt passes
 * its offset to every pread, so concurrent calls share no moving position.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/random_access_file.h"

namespace tovrik::platform {

OpenFileResult RandomAccessFile::Open(const std::string& path) {
  OpenFileResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = "open " + path + ": " + ErrnoText(errno);
    return result;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // The text is built before close, which may overwrite errno.
    result.error = "stat " + path + ": " + ErrnoText(errno);
    ::close(fd);
    return result;
  }
  // A directory also opens with O_RDONLY, so the type has to be checked separately.
  if (!S_ISREG(st.st_mode)) {
    result.error = "open " + path + ": not a regular file";
    ::close(fd);
    return result;
  }
  result.file.reset(
      new RandomAccessFile(fd, static_cast<uint64_t>(st.st_size), path));
  result.success = true;
  return result;
}

RandomAccessFile::~RandomAccessFile() { ::close(fd_); }

bool RandomAccessFile::ReadAt(uint64_t offset, void* out, size_t len,
                              size_t* got, std::string* error) const {
  auto* dest = static_cast<unsigned char*>(out);
  size_t done = 0;
  // One pread may return less than asked, so the loop continues from offset + done.
  while (done < len) {
    ssize_t n = ::pread(fd_, dest + done, len - done,
                        static_cast<off_t>(offset + done));
    // End of file is a success with a short count: 100 bytes asked at offset 950 of a 1000-byte
    // file give *got = 50.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "read " + path_ + ": " + ErrnoText(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  *got = done;
  return true;
}

}  // namespace tovrik::platform
