#include "package/zip_source.h"

#include <algorithm>
#include <cstring>

namespace tovrik::Zip {
namespace {

constexpr size_t kWindowSize = 64 * 1024;

bool FitsIn(uint64_t size, uint64_t offset, size_t len) {
  return offset <= size && len <= size - offset;
}

std::string PastEnd(uint64_t offset, size_t len) {
  return "read of " + std::to_string(len) + " bytes at offset " +
         std::to_string(offset) + " runs past the end of the archive";
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t len,
                          std::string* error) {
  if (!FitsIn(bytes_.size(), offset, len)) {
    *error = PastEnd(offset, len);
    return false;
  }
  if (len > 0) std::memcpy(out, bytes_.data() + offset, len);
  return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t len,
                        std::string* error) {
  if (!FitsIn(file_.size(), offset, len)) {
    *error = PastEnd(offset, len);
    return false;
  }
  if (len == 0) return true;
  const bool in_window = offset >= window_offset_ &&
                         offset - window_offset_ <= window_.size() &&
                         len <= window_.size() - (offset - window_offset_);
  if (!in_window) {
    if (len >= kWindowSize) {
      Result<size_t> got = file_.ReadAt(offset, out, len);
      if (!got.ok()) {
        *error = got.error();
        return false;
      }
      if (*got != len) {
        *error = PastEnd(offset, len);
        return false;
      }
      return true;
    }
    window_.resize(kWindowSize);
    Result<size_t> got = file_.ReadAt(offset, window_.data(), kWindowSize);
    if (!got.ok()) {
      *error = got.error();
      window_.clear();
      return false;
    }
    window_.resize(*got);
    window_offset_ = offset;
    if (*got < len) {
      *error = PastEnd(offset, len);
      return false;
    }
  }
  std::memcpy(out, window_.data() + (offset - window_offset_), len);
  return true;
}

size_t RangeReader::Read(uint8_t* out, size_t cap) {
  if (failed_ || remaining_ == 0 || cap == 0) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(cap, remaining_));
  if (!source_.ReadAt(offset_, out, n, &error_)) {
    failed_ = true;
    return 0;
  }
  offset_ += n;
  remaining_ -= n;
  return n;
}

}  // namespace tovrik::Zip
