/*
 * Serialises entry specs into ZIP bytes held in strings. BuildZip settles each entry's header
 * values once, then appends its local header and payload to the archive while its central record
 * collects in a second string. That string goes in after the last payload, followed by the end
 * records. Overrides change only the bytes written, so layout and real offsets still follow what
 * was actually appended.
 */
#include "testing/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace tovrik::test {
namespace {

// In a 32-bit header field this tells readers to take the value from the ZIP64 data instead.
constexpr uint32_t kUnset32 = 0xFFFFFFFF;

// Low byte first, as ZIP requires; bits above 16 are dropped. Put32 and Put64 build on this order,
// so 0x04034b50 comes out as 50 4b 03 04, "PK" and two more bytes.
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// The values one entry's headers are made of.
struct Fields {
  std::string payload;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// CRC and size describe `data` even when `payload` replaces the compressed bytes, so a custom
// payload must decode to `data` unless a mismatch is wanted.
Fields FieldsOf(const ZipEntrySpec& e) {
  Fields f;
  const bool deflate = e.method == ZipEntrySpec::Method::kDeflate;
  f.payload = e.payload.value_or(deflate ? RawDeflate(e.data) : e.data);
  f.method = e.method_code.value_or(static_cast<uint16_t>(e.method));
  f.flags = static_cast<uint16_t>(e.flags | (e.data_descriptor ? 8 : 0));
  f.crc = e.crc.value_or(Crc32(e.data));
  f.size = e.uncompressed_size.value_or(static_cast<uint32_t>(e.data.size()));
  return f;
}

void PutLocal(std::string* zip, const ZipEntrySpec& e, const Fields& f,
              bool zip64) {
  const std::string name = e.local_name.value_or(e.name);
  const bool deferred = e.data_descriptor;
  Put32(zip, 0x04034b50);
  Put16(zip, zip64 ? 45 : 20);
  Put16(zip, f.flags);
  Put16(zip, e.local_method.value_or(f.method));
  Put16(zip, 0);
  // DOS date 1980-01-01: year offset 0, month 1 << 5, day 1.
  Put16(zip, 0x21);
  // With a data descriptor, CRC and sizes are zero here and follow the payload instead.
  Put32(zip, deferred ? 0 : f.crc);
  const uint32_t csize = static_cast<uint32_t>(f.payload.size());
  Put32(zip, deferred ? 0 : zip64 ? kUnset32 : csize);
  Put32(zip, deferred ? 0 : zip64 ? kUnset32 : f.size);
  Put16(zip, static_cast<uint32_t>(name.size()));
  // Extra field length: 2 bytes of tag, 2 of length and two 8-byte sizes.
  Put16(zip, zip64 ? 20 : 0);
  *zip += name;
  if (zip64) {
    Put16(zip, 0x0001);
    Put16(zip, 16);
    // The uncompressed size comes first here, the reverse of the header fields above.
    Put64(zip, f.size);
    Put64(zip, csize);
  }
  *zip += f.payload;
  if (deferred) {
    Put32(zip, 0x08074b50);
    Put32(zip, f.crc);
    Put32(zip, csize);
    Put32(zip, f.size);
  }
}

void PutCentral(std::string* central, const ZipEntrySpec& e, const Fields& f,
                uint32_t offset, bool zip64) {
  const uint32_t csize = static_cast<uint32_t>(f.payload.size());
  const uint32_t at = e.local_offset.value_or(offset);
  Put32(central, 0x02014b50);
  // High byte 3 marks a Unix origin, which makes readers look for the mode in the upper half of
  // the external attributes. Mode 0100755 is stored there as 0x81ED0000.
  Put16(central, e.unix_mode ? (3u << 8) | 20 : 20);
  Put16(central, zip64 ? 45 : 20);
  Put16(central, f.flags);
  Put16(central, f.method);
  Put16(central, 0);
  Put16(central, 0x21);
  Put32(central, f.crc);
  Put32(central, zip64 ? kUnset32 : csize);
  Put32(central, zip64 ? kUnset32 : f.size);
  Put16(central, static_cast<uint32_t>(e.name.size()));
  // 4 bytes of tag and length plus three 8-byte values; the local offset joins the two sizes.
  Put16(central, zip64 ? 28 : 0);
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 0);
  Put32(central, e.unix_mode << 16);
  Put32(central, zip64 ? kUnset32 : at);
  *central += e.name;
  if (zip64) {
    Put16(central, 0x0001);
    Put16(central, 24);
    Put64(central, f.size);
    Put64(central, csize);
    Put64(central, at);
  }
}

void PutEnd(std::string* zip, size_t entries, uint64_t directory_size,
            uint64_t directory_offset, const ZipArchiveSpec& archive) {
  if (archive.zip64) {
    // Taken before anything is appended, because the locator below must point at the start of this
    // record.
    const uint64_t record = zip->size();
    Put32(zip, 0x06064b50);
    // Bytes left in the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    Put64(zip, 44);
    Put16(zip, 45);
    Put16(zip, 45);
    Put32(zip, 0);
    Put32(zip, 0);
    Put64(zip, entries);
    Put64(zip, entries);
    Put64(zip, directory_size);
    Put64(zip, directory_offset);
    Put32(zip, 0x07064b50);
    Put32(zip, 0);
    Put64(zip, record);
    Put32(zip, 1);
  }
  const bool z = archive.zip64;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, z ? 0xFFFF : static_cast<uint32_t>(entries));
  Put16(zip, z ? 0xFFFF : static_cast<uint32_t>(entries));
  Put32(zip, z ? kUnset32 : static_cast<uint32_t>(directory_size));
  Put32(zip, z ? kUnset32 : static_cast<uint32_t>(directory_offset));
  Put16(zip, static_cast<uint32_t>(archive.comment.size()));
  *zip += archive.comment;
}

}  // namespace

uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits select raw DEFLATE, without the zlib header and trailer that ZIP entries
  // must not have.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for the worst case lets a single Z_FINISH call complete; the excess is trimmed
  // afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END)
    throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BuildZip(const std::vector<ZipEntrySpec>& entries,
                     const ZipArchiveSpec& archive) {
  std::string zip, central;
  for (const ZipEntrySpec& e : entries) {
    const Fields f = FieldsOf(e);
    // Must be read before PutLocal grows `zip`, as this is where the local header will start.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    PutLocal(&zip, e, f, archive.zip64);
    PutCentral(&central, e, f, offset, archive.zip64);
  }
  // An override alters only the recorded offset; the directory itself still lands at the true end.
  const uint64_t directory_offset =
      archive.directory_offset.value_or(static_cast<uint32_t>(zip.size()));
  zip += central;
  PutEnd(&zip, entries.size(), central.size(), directory_offset, archive);
  return zip;
}

}  // namespace tovrik::test
