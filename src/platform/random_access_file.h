// A file opened for positional reads (pread), shared by several readers at
// once: ReadAt keeps no file position, so one RandomAccessFile serves every
// thread. Failures come back as a Result with "<operation> <path>: <reason>"
// texts; nothing throws beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_RANDOM_ACCESS_FILE_H_
#define TOVRIK_PLATFORM_RANDOM_ACCESS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/status.h"

namespace tovrik::platform {

class RandomAccessFile {
 public:
  // Opens `path` read-only and takes its size; fails for a missing or
  // unreadable path and for anything but a regular file.
  static Result<std::unique_ptr<RandomAccessFile>> Open(
      const std::string& path);

  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

  // Reads up to `len` bytes at `offset` into `out`: the count read (less
  // than `len` only at the end of the file); fails with "read <path>:
  // <reason>" on a read error.
  Result<size_t> ReadAt(uint64_t offset, void* out, size_t len) const;

 private:
  RandomAccessFile(int fd, uint64_t size, std::string path)
      : fd_(fd), size_(size), path_(std::move(path)) {}

  int fd_;
  uint64_t size_;
  std::string path_;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_RANDOM_ACCESS_FILE_H_
