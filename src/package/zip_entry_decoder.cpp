#include "package/zip_entry_decoder.h"

#include <zlib.h>

#include <cstring>

#include "package/deflate64.h"

namespace tovrik::Zip {
namespace {

constexpr size_t kInputSize = 64 * 1024;
constexpr size_t kOutputSize = 256 * 1024;

DecodeStatus Fail(const Entry& entry, const std::string& why) {
  return {false, Describe(entry) + ": " + why};
}

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

// Passes bytes on to the real sink while counting them against the declared
// size and folding them into the CRC-32.
class CheckedSink : public ByteSink {
 public:
  CheckedSink(const Entry& entry, ByteSink& sink)
      : entry_(entry), sink_(sink) {}

  bool Write(const uint8_t* data, size_t len, std::string* error) override {
    if (len > entry_.uncompressed_size - total_) {
      *error = Describe(entry_) + ": inflates beyond its declared size of " +
               Bytes(entry_.uncompressed_size);
      return false;
    }
    crc_ = crc32(crc_, data, static_cast<uInt>(len));
    total_ += len;
    return sink_.Write(data, len, error);
  }

  DecodeStatus Finish() const {
    if (total_ != entry_.uncompressed_size) {
      return Fail(entry_, "ends after " + Bytes(total_) + " of its declared " +
                              Bytes(entry_.uncompressed_size));
    }
    if (crc_ != entry_.crc32) return Fail(entry_, "CRC-32 mismatch");
    return {true, ""};
  }

 private:
  const Entry& entry_;
  ByteSink& sink_;
  uint64_t total_ = 0;
  uLong crc_ = crc32(0, Z_NULL, 0);
};

}  // namespace

EntryDecoder::EntryDecoder()
    : in_(kInputSize), out_(kOutputSize), zlib_(new z_stream{}) {}

EntryDecoder::~EntryDecoder() {
  if (zlib_ready_) inflateEnd(zlib_.get());
}

bool EntryDecoder::Supports(uint16_t method) {
  return method == kMethodStored || method == kMethodDeflate ||
         method == kMethodDeflate64;
}

DecodeStatus EntryDecoder::Decode(ByteSource& source, const Entry& entry,
                                  uint64_t data_offset, ByteSink& sink) {
  RangeReader in(source, data_offset, entry.compressed_size);
  CheckedSink checked(entry, sink);
  DecodeStatus status;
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
  if (!status.success) return status;
  return checked.Finish();
}

DecodeStatus EntryDecoder::Copy(RangeReader& in, const Entry& entry,
                                ByteSink& sink) {
  if (entry.compressed_size != entry.uncompressed_size) {
    return Fail(entry, "stored with a compressed size of " +
                           Bytes(entry.compressed_size) + " for " +
                           Bytes(entry.uncompressed_size));
  }
  DecodeStatus status;
  for (;;) {
    const size_t n = in.Read(in_.data(), in_.size());
    if (in.failed()) return Fail(entry, in.error());
    if (n == 0) return {true, ""};
    if (!sink.Write(in_.data(), n, &status.error)) return status;
  }
}

DecodeStatus EntryDecoder::Inflate(RangeReader& in, const Entry& entry,
                                   ByteSink& sink) {
  z_stream& z = *zlib_;
  const int rc = zlib_ready_ ? inflateReset(&z) : inflateInit2(&z, -15);
  if (rc != Z_OK) return Fail(entry, "zlib cannot start inflating");
  zlib_ready_ = true;
  z.avail_in = 0;
  bool input_ended = false;
  DecodeStatus status;
  for (;;) {
    if (z.avail_in == 0 && !input_ended) {
      const size_t n = in.Read(in_.data(), in_.size());
      if (in.failed()) return Fail(entry, in.error());
      input_ended = n == 0;
      z.next_in = in_.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    const int ret = inflate(&z, Z_NO_FLUSH);
    const size_t produced = out_.size() - z.avail_out;
    if (produced > 0 && !sink.Write(out_.data(), produced, &status.error)) {
      return status;
    }
    if (ret == Z_STREAM_END) return {true, ""};
    if (ret == Z_BUF_ERROR && input_ended) {
      return Fail(entry, "the DEFLATE stream is truncated");
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      return Fail(entry, std::string("invalid DEFLATE data: ") +
                             (z.msg != nullptr ? z.msg : "zlib error"));
    }
  }
}

DecodeStatus EntryDecoder::InflateDeflate64(RangeReader& in, const Entry& entry,
                                            ByteSink& sink) {
  DecodeStatus status;
  const Deflate64::ReadFn read = [&in](uint8_t* buf, size_t cap) {
    return in.Read(buf, cap);
  };
  const Deflate64::WriteFn write = [&](const uint8_t* data, size_t len) {
    return sink.Write(data, len, &status.error);
  };
  const Deflate64::InflateResult result = Deflate64::Inflate(read, write);
  switch (result.status) {
    case Deflate64::Status::kDone:
      return {true, ""};
    case Deflate64::Status::kStopped:
      return status;
    default:
      return Fail(entry, in.failed() ? in.error() : result.error);
  }
}

}  // namespace tovrik::Zip
