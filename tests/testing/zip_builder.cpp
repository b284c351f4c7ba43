#include "testing/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace tovrik::test {
namespace {

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BuildZip(const std::vector<ZipEntrySpec>& entries) {
  std::string zip, central;
  for (const ZipEntrySpec& e : entries) {
    const bool deflate = e.method == ZipEntrySpec::Method::kDeflate;
    const std::string payload = deflate ? RawDeflate(e.data) : e.data;
    const uint32_t crc = e.crc.value_or(Crc32(e.data));
    const uint32_t size =
        e.uncompressed_size.value_or(static_cast<uint32_t>(e.data.size()));
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    // Local file header.
    Put32(&zip, 0x04034b50);
    Put16(&zip, 20);
    Put16(&zip, 0);
    Put16(&zip, static_cast<uint32_t>(e.method));
    Put16(&zip, 0);
    Put16(&zip, 0x21);
    Put32(&zip, crc);
    Put32(&zip, static_cast<uint32_t>(payload.size()));
    Put32(&zip, size);
    Put16(&zip, static_cast<uint32_t>(e.name.size()));
    Put16(&zip, 0);
    zip += e.name;
    zip += payload;
    // Central directory header.
    Put32(&central, 0x02014b50);
    Put16(&central, e.unix_mode ? (3u << 8) | 20 : 20);
    Put16(&central, 20);
    Put16(&central, 0);
    Put16(&central, static_cast<uint32_t>(e.method));
    Put16(&central, 0);
    Put16(&central, 0x21);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(payload.size()));
    Put32(&central, size);
    Put16(&central, static_cast<uint32_t>(e.name.size()));
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, e.unix_mode << 16);
    Put32(&central, offset);
    central += e.name;
  }
  const uint32_t cd_offset = static_cast<uint32_t>(zip.size());
  zip += central;
  Put32(&zip, 0x06054b50);
  Put16(&zip, 0);
  Put16(&zip, 0);
  Put16(&zip, static_cast<uint32_t>(entries.size()));
  Put16(&zip, static_cast<uint32_t>(entries.size()));
  Put32(&zip, static_cast<uint32_t>(central.size()));
  Put32(&zip, cd_offset);
  Put16(&zip, 0);
  return zip;
}

}  // namespace tovrik::test
