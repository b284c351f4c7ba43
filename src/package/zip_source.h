// The byte source and sink the ZIP reader works over, so that the same
// reader and decoders run on a file (pread through a small window) or fully
// in memory (tests, the fuzzer). A source is read at explicit offsets and
// never past its size; a sink takes decoded bytes in order. Nothing throws
// beyond std::bad_alloc. A FileSource belongs to one thread (its window);
// several may share one RandomAccessFile.

#ifndef TOVRIK_PACKAGE_ZIP_SOURCE_H_
#define TOVRIK_PACKAGE_ZIP_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/random_access_file.h"

namespace tovrik::Zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies exactly `len` bytes at `offset` into `out`; fails when they
  // cannot be read (past the end, or a read error).
  virtual Status ReadAt(uint64_t offset, void* out, size_t len) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the next `len` decoded bytes; a failure stops the decoding.
  virtual Status Write(const uint8_t* data, size_t len) = 0;
};

// A source over bytes the caller keeps alive.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  Status ReadAt(uint64_t offset, void* out, size_t len) override;

 private:
  std::string_view bytes_;
};

// A source over an open file; small reads are served from a window that is
// refilled with one pread, large ones go straight to the file.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const platform::RandomAccessFile& file) : file_(file) {}
  uint64_t Size() const override { return file_.size(); }
  Status ReadAt(uint64_t offset, void* out, size_t len) override;

 private:
  const platform::RandomAccessFile& file_;
  std::vector<uint8_t> window_;
  uint64_t window_offset_ = 0;
};

// Reads a byte range of a source front to back, in chunks.
class RangeReader {
 public:
  RangeReader(ByteSource& source, uint64_t offset, uint64_t length)
      : source_(source), offset_(offset), remaining_(length) {}

  // Copies up to `cap` bytes into `out`; 0 at the end of the range or after
  // a read error (then status() tells why).
  size_t Read(uint8_t* out, size_t cap);
  const Status& status() const { return status_; }

 private:
  ByteSource& source_;
  uint64_t offset_;
  uint64_t remaining_;
  Status status_;
};

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_SOURCE_H_
