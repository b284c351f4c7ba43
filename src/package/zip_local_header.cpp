/*
 * LocateData reads the fixed 30-byte header, then the name behind it, and compares both with the
 * central entry. Each read comes after a check against the data limit, so lengths taken from the
 * archive are bounded before they are used. The extra field is skipped, counting only towards
 * where the data starts.
 */
#include "package/zip_local_header.h"

namespace tovrik::Zip {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;
constexpr uint32_t kUnset32 = 0xFFFFFFFF;

Status Fail(const Entry& entry, const std::string& why) {
  return Status::Error(Describe(entry) + ": " + why);
}

// A 32-bit local size agrees with the central one unless it defers to the
// ZIP64 extra field.
bool SizeAgrees(uint32_t local, uint64_t central) {
  return local == kUnset32 || local == central;
}

// Where the header and data end; false when that is past the data limit.
bool EndsByLimit(const Entry& entry, uint64_t header_size, uint64_t* data) {
  const uint64_t start = entry.local_header_offset;
  // Each subtraction follows the test that keeps it from wrapping. With start 100, limit 200 and a
  // header of 35 bytes, the data begins at 135 and may hold up to 65 bytes.
  if (entry.data_limit < start || entry.data_limit - start < header_size) {
    return false;
  }
  *data = start + header_size;
  return entry.compressed_size <= entry.data_limit - *data;
}

Status CheckAgainstCentral(const Entry& entry, const uint8_t* h) {
  const uint16_t flags = Load16(h + 6);
  if (Load16(h + 8) != entry.method) {
    return Fail(entry,
                "local and central headers disagree on the compression method");
  }
  if ((flags & kFlagEncrypted) != (entry.flags & kFlagEncrypted)) {
    return Fail(entry, "local and central headers disagree on encryption");
  }
  // With a data descriptor the real CRC-32 and sizes follow the data, and the local fields may be
  // zero, so comparing them would refuse valid entries.
  if ((flags & kFlagDataDescriptor) != 0) return Status::Ok();
  if (Load32(h + 14) != entry.crc32) {
    return Fail(entry, "local and central headers disagree on the CRC-32");
  }
  if (!SizeAgrees(Load32(h + 18), entry.compressed_size) ||
      !SizeAgrees(Load32(h + 22), entry.uncompressed_size)) {
    return Fail(entry, "local and central headers disagree on the sizes");
  }
  return Status::Ok();
}

}  // namespace

Result<uint64_t> LocateData(ByteSource& source, const Entry& entry) {
  const uint64_t start = entry.local_header_offset;
  const char kOverlap[] =
      "its local data overlaps another entry or the central directory";
  uint64_t data = 0;
  if (!EndsByLimit(entry, kLocalSize, &data)) return Fail(entry, kOverlap);
  uint8_t h[kLocalSize];
  if (Status read = source.ReadAt(start, h, sizeof(h)); !read.ok()) {
    return Fail(entry, read.error());
  }
  if (Load32(h) != kLocalSignature) return Fail(entry, "bad local header");
  const size_t name_size = Load16(h + 26);
  // The full header length is known only now, so the limit is checked again and `data`
  // overwritten: a 5-byte name and 20 bytes of extra field put it at start + 55.
  if (!EndsByLimit(entry, kLocalSize + name_size + Load16(h + 28), &data)) {
    return Fail(entry, kOverlap);
  }
  std::string name(name_size, '\0');
  if (Status read = source.ReadAt(start + kLocalSize, name.data(), name_size);
      !read.ok()) {
    return Fail(entry, read.error());
  }
  if (name != entry.name) {
    return Fail(entry, "local and central headers disagree on the name");
  }
  if (Status agrees = CheckAgainstCentral(entry, h); !agrees.ok()) {
    return agrees;
  }
  return data;
}

}  // namespace tovrik::Zip
