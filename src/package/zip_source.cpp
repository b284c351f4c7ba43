/*
 * Both sources check a read against their size before copying; RangeReader builds sequential reads
 * on top of ReadAt.
 */
#include "package/zip_source.h"

#include <algorithm>
#include <cstring>

namespace tovrik::Zip {
namespace {

constexpr size_t kWindowSize = 64 * 1024;

bool FitsIn(uint64_t size, uint64_t offset, size_t len) {
  // Comparing with what is left avoids offset + len, which could wrap.
  return offset <= size && len <= size - offset;
}

Status PastEnd(uint64_t offset, size_t len) {
  return Status::Error("read of " + std::to_string(len) + " bytes at offset " +
                       std::to_string(offset) +
                       " runs past the end of the archive");
}

}  // namespace

Status MemorySource::ReadAt(uint64_t offset, void* out, size_t len) {
  if (!FitsIn(bytes_.size(), offset, len)) return PastEnd(offset, len);
  if (len > 0) std::memcpy(out, bytes_.data() + offset, len);
  return Status::Ok();
}

Status FileSource::ReadAt(uint64_t offset, void* out, size_t len) {
  if (!FitsIn(file_.size(), offset, len)) return PastEnd(offset, len);
  if (len == 0) return Status::Ok();
  // With 65536 bytes held from offset 1000, 20 bytes at 66000 are a hit (536 left), while 600
  // refill the window from 66000.
  const bool in_window = offset >= window_offset_ &&
                         offset - window_offset_ <= window_.size() &&
                         len <= window_.size() - (offset - window_offset_);
  if (!in_window) {
    if (len >= kWindowSize) {
      Result<size_t> got = file_.ReadAt(offset, out, len);
      if (!got.ok()) return got.status();
      return *got == len ? Status::Ok() : PastEnd(offset, len);
    }
    window_.resize(kWindowSize);
    Result<size_t> got = file_.ReadAt(offset, window_.data(), kWindowSize);
    if (!got.ok()) {
      // The window was resized but not validly filled; left so, later reads would take its bytes
      // for file content at window_offset_.
      window_.clear();
      return got.status();
    }
    window_.resize(*got);
    window_offset_ = offset;
    if (*got < len) return PastEnd(offset, len);
  }
  std::memcpy(out, window_.data() + (offset - window_offset_), len);
  return Status::Ok();
}

size_t RangeReader::Read(uint8_t* out, size_t cap) {
  // A failure is sticky: later calls return 0 without touching the source.
  if (!status_.ok() || remaining_ == 0 || cap == 0) return 0;
  // The minimum is taken in 64 bits, so a large remaining_ is not cut where size_t is narrower.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(cap, remaining_));
  status_ = source_.ReadAt(offset_, out, n);
  if (!status_.ok()) return 0;
  offset_ += n;
  remaining_ -= n;
  return n;
}

}  // namespace tovrik::Zip
