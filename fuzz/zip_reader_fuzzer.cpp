// Runs the ZIP reader over arbitrary bytes, fully in memory: the central
// directory, every entry's name check, local header and decoding (stored,
// DEFLATE, Deflate64) into a sink that only counts; and the input as a bare
// Deflate64 stream. Output is capped per run so that a small input that
// inflates hugely stays quick.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/deflate64.h"
#include "package/zip_directory.h"
#include "package/zip_entry_decoder.h"
#include "package/zip_entry_name.h"
#include "package/zip_local_header.h"
#include "package/zip_source.h"

namespace {

constexpr uint64_t kMaxOutput = 8 << 20;

class CountingSink : public tovrik::Zip::ByteSink {
 public:
  tovrik::Status Write(const uint8_t*, size_t len) override {
    total_ += len;
    if (total_ <= kMaxOutput) return tovrik::Status::Ok();
    return tovrik::Status::Error("output cap reached");
  }

 private:
  uint64_t total_ = 0;
};

void ReadArchive(std::string_view bytes) {
  using namespace tovrik::Zip;
  MemorySource source(bytes);
  const tovrik::Result<std::vector<Entry>> directory = ReadDirectory(source);
  if (!directory.ok()) return;
  static EntryDecoder decoder;  // reused, as in an extraction
  CountingSink sink;
  for (const Entry& entry : *directory) {
    (void)ParseEntryName(entry.name);
    const tovrik::Result<uint64_t> data = LocateData(source, entry);
    if (!data.ok() || !EntryDecoder::Supports(entry.method)) continue;
    (void)decoder.Decode(source, entry, *data, sink);
  }
}

void InflateBare(std::string_view bytes) {
  size_t at = 0;
  uint64_t total = 0;
  const tovrik::Deflate64::ReadFn read = [&](uint8_t* buf, size_t cap) {
    const size_t n = std::min(cap, bytes.size() - at);
    std::copy_n(bytes.data() + at, n, buf);
    at += n;
    return n;
  };
  const tovrik::Deflate64::WriteFn write = [&](const uint8_t*, size_t len) {
    total += len;
    return total <= kMaxOutput ? tovrik::Status::Ok()
                               : tovrik::Status::Error("output cap reached");
  };
  (void)tovrik::Deflate64::Inflate(read, write);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadArchive(bytes);
  InflateBare(bytes);
  return 0;
}
