// Decodes one ZIP entry's data into a sink: stored, DEFLATE (zlib's raw
// inflate) or Deflate64 (deflate64.h). It streams through fixed buffers,
// never holds the whole entry, and checks what it produces: no byte beyond
// the declared size ever reaches the sink (the entry fails instead), an
// entry that ends short of its declared size or whose stream is truncated
// fails, and the CRC-32 is checked at the end. The sink has then received
// every byte, so a CRC mismatch is reported after the fact. Nothing throws
// beyond std::bad_alloc. An EntryDecoder keeps its buffers and zlib state
// from one entry to the next and belongs to one thread.

#ifndef TOVRIK_PACKAGE_ZIP_ENTRY_DECODER_H_
#define TOVRIK_PACKAGE_ZIP_ENTRY_DECODER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/status.h"
#include "package/zip_directory.h"
#include "package/zip_source.h"

struct z_stream_s;

namespace tovrik::Zip {

class EntryDecoder {
 public:
  EntryDecoder();
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // Whether entries compressed with `method` can be decoded.
  static bool Supports(uint16_t method);

  // Decodes `entry`, whose compressed data starts at `data_offset` in
  // `source`, into `sink`.
  Status Decode(ByteSource& source, const Entry& entry, uint64_t data_offset,
                ByteSink& sink);

 private:
  Status Inflate(RangeReader& in, const Entry& entry, ByteSink& sink);
  Status Copy(RangeReader& in, const Entry& entry, ByteSink& sink);
  Status InflateDeflate64(RangeReader& in, const Entry& entry, ByteSink& sink);

  std::vector<uint8_t> in_;
  std::vector<uint8_t> out_;
  std::unique_ptr<z_stream_s> zlib_;
  bool zlib_ready_ = false;  // inflateInit2 succeeded on zlib_
};

}  // namespace tovrik::Zip

#endif  // TOVRIK_PACKAGE_ZIP_ENTRY_DECODER_H_
