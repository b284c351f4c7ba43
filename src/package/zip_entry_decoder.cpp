/*
 * Decode puts a RangeReader over the compressed bytes and a CheckedSink in front of the caller's
 * sink, then picks a decoding routine by the entry's method. That routine pulls from the reader
 * and pushes to the checked sink, so size and CRC are counted in one place whatever the method.
 * Finish runs only after the routine succeeds, when the totals are complete. The buffers and zlib
 * state are reused, so a decoder works on one entry at a time.
 */
#include "package/zip_entry_decoder.h"

#include <zlib.h>

#include <cstring>

#include "package/deflate64.h"

namespace tovrik::Zip {
namespace {

constexpr size_t kInputSize = 64 * 1024;
constexpr size_t kOutputSize = 256 * 1024;

Status Fail(const Entry& entry, const std::string& why) {
  return Status::Error(Describe(entry) + ": " + why);
}

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

// Passes bytes on to the real sink while counting them against the declared
// size and folding them into the CRC-32.
class CheckedSink : public ByteSink {
 public:
  CheckedSink(const Entry& entry, ByteSink& sink)
      : entry_(entry), sink_(sink) {}

  Status Write(const uint8_t* data, size_t len) override {
    // Subtracting cannot wrap, as total_ never exceeds the declared size. With 10 bytes declared
    // and 8 passed on, 3 more fail (3 > 2) before the CRC or the real sink sees them.
    if (len > entry_.uncompressed_size - total_) {
      return Fail(entry_, "inflates beyond its declared size of " +
                              Bytes(entry_.uncompressed_size));
    }
    crc_ = crc32(crc_, data, static_cast<uInt>(len));
    total_ += len;
    return sink_.Write(data, len);
  }

  Status Finish() const {
    if (total_ != entry_.uncompressed_size) {
      return Fail(entry_, "ends after " + Bytes(total_) + " of its declared " +
                              Bytes(entry_.uncompressed_size));
    }
    if (crc_ != entry_.crc32) return Fail(entry_, "CRC-32 mismatch");
    return Status::Ok();
  }

 private:
  const Entry& entry_;
  ByteSink& sink_;
  uint64_t total_ = 0;
  uLong crc_ = crc32(0, Z_NULL, 0);
};

}  // namespace

// The empty braces zero the z_stream; null allocator hooks make zlib use its default ones.
// inflateInit2 waits for the first DEFLATE entry.
EntryDecoder::EntryDecoder()
    : in_(kInputSize), out_(kOutputSize), zlib_(new z_stream{}) {}

EntryDecoder::~EntryDecoder() {
  if (zlib_ready_) inflateEnd(zlib_.get());
}

bool EntryDecoder::Supports(uint16_t method) {
  return method == kMethodStored || method == kMethodDeflate ||
         method == kMethodDeflate64;
}

Status EntryDecoder::Decode(ByteSource& source, const Entry& entry,
                            uint64_t data_offset, ByteSink& sink) {
  RangeReader in(source, data_offset, entry.compressed_size);
  CheckedSink checked(entry, sink);
  Status status;
  switch (entry.method) {
    case kMethodStored:
      status = Copy(in, entry, checked);
      break;
    case kMethodDeflate:
      status = Inflate(in, entry, checked);
      break;
    case kMethodDeflate64:
      status = InflateDeflate64(in, entry, checked);
      break;
    default:
      return Fail(entry, "unsupported compression method " +
                             std::to_string(entry.method));
  }
  if (!status.ok()) return status;
  return checked.Finish();
}

Status EntryDecoder::Copy(RangeReader& in, const Entry& entry, ByteSink& sink) {
  if (entry.compressed_size != entry.uncompressed_size) {
    return Fail(entry, "stored with a compressed size of " +
                           Bytes(entry.compressed_size) + " for " +
                           Bytes(entry.uncompressed_size));
  }
  for (;;) {
    const size_t n = in.Read(in_.data(), in_.size());
    // Read returns 0 for a failed read too, so the status is checked first; otherwise an I/O error
    // would pass for the end of the data.
    if (!in.status().ok()) return Fail(entry, in.status().error());
    if (n == 0) return Status::Ok();
    if (Status written = sink.Write(in_.data(), n); !written.ok()) {
      return written;
    }
  }
}

Status EntryDecoder::Inflate(RangeReader& in, const Entry& entry,
                             ByteSink& sink) {
  z_stream& z = *zlib_;
  // -15 selects raw DEFLATE with a 32 KiB window, as ZIP data carries no zlib header or trailer.
  // Later entries only reset the state, even after one that failed halfway.
  const int rc = zlib_ready_ ? inflateReset(&z) : inflateInit2(&z, -15);
  if (rc != Z_OK) return Fail(entry, "zlib cannot start inflating");
  zlib_ready_ = true;
  z.avail_in = 0;
  bool input_ended = false;
  for (;;) {
    if (z.avail_in == 0 && !input_ended) {
      const size_t n = in.Read(in_.data(), in_.size());
      if (!in.status().ok()) return Fail(entry, in.status().error());
      input_ended = n == 0;
      z.next_in = in_.data();
      z.avail_in = static_cast<uInt>(n);
    }
    // One input chunk can fill the output buffer many times, so the buffer is offered afresh each
    // round while input is refilled only once used up.
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    const int ret = inflate(&z, Z_NO_FLUSH);
    const size_t produced = out_.size() - z.avail_out;
    if (produced > 0) {
      if (Status written = sink.Write(out_.data(), produced); !written.ok()) {
        return written;
      }
    }
    if (ret == Z_STREAM_END) return Status::Ok();
    // Z_BUF_ERROR only says that no progress was possible, which is final once the range is used
    // up. An entry of 0 compressed bytes ends here in its first round.
    if (ret == Z_BUF_ERROR && input_ended) {
      return Fail(entry, "the DEFLATE stream is truncated");
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      return Fail(entry, std::string("invalid DEFLATE data: ") +
                             (z.msg != nullptr ? z.msg : "zlib error"));
    }
  }
}

Status EntryDecoder::InflateDeflate64(RangeReader& in, const Entry& entry,
                                      ByteSink& sink) {
  bool sink_failed = false;  // the failure is the sink's own, passed on whole
  const Deflate64::ReadFn read = [&in](uint8_t* buf, size_t cap) {
    return in.Read(buf, cap);
  };
  const Deflate64::WriteFn write = [&](const uint8_t* data, size_t len) {
    Status written = sink.Write(data, len);
    sink_failed = !written.ok();
    return written;
  };
  Status inflated = Deflate64::Inflate(read, write);
  if (inflated.ok() || sink_failed) return inflated;
  // The decoder sees a failed read as 0 bytes, so a bad reader status is the real cause and
  // replaces the decoder's own error.
  return Fail(entry, in.status().ok() ? inflated.error() : in.status().error());
}

}  // namespace tovrik::Zip
