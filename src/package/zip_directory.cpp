#include "package/zip_directory.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tovrik::Zip {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kUnset32 = 0xFFFFFFFF;
constexpr uint16_t kUnset16 = 0xFFFF;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostMacOs = 19;

const char kMultiVolume[] = "multi-volume ZIP archives are not supported";

// Where the central directory is, from the end records.
struct Layout {
  uint64_t entries = 0;
  uint64_t directory_offset = 0;
  uint64_t directory_size = 0;
  uint64_t end_records = 0;  // offset of the first end record
};

struct Failure {
  std::string* error;
  bool operator()(std::string why) const {
    *error = std::move(why);
    return false;
  }
};

bool FindEndRecord(ByteSource& source, uint64_t* position, uint8_t* record,
                   std::string* error) {
  const uint64_t size = source.Size();
  if (size < kEndSize) {
    return Failure{error}("not a ZIP archive: no end of central directory");
  }
  const size_t tail_size =
      static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kMaxCommentSize));
  std::vector<uint8_t> tail(tail_size);
  if (!source.ReadAt(size - tail_size, tail.data(), tail_size, error)) {
    return false;
  }
  for (size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    const uint8_t* p = &tail[i];
    if (Load32(p) == kEndSignature &&
        i + kEndSize + Load16(p + 20) <= tail_size) {
      std::copy(p, p + kEndSize, record);
      *position = size - tail_size + i;
      return true;
    }
  }
  return Failure{error}("not a ZIP archive: no end of central directory");
}

bool ReadZip64End(ByteSource& source, uint64_t end_position, Layout* layout,
                  std::string* error) {
  uint8_t locator[kZip64LocatorSize];
  if (end_position < kZip64LocatorSize ||
      !source.ReadAt(end_position - kZip64LocatorSize, locator, sizeof(locator),
                     error) ||
      Load32(locator) != kZip64LocatorSignature) {
    return true;  // no ZIP64 records: the plain values stand
  }
  if (Load32(locator + 4) != 0 || Load32(locator + 16) > 1) {
    return Failure{error}(kMultiVolume);
  }
  const uint64_t offset = Load64(locator + 8);
  const uint64_t limit = end_position - kZip64LocatorSize;
  uint8_t record[kZip64EndSize];
  if (offset > limit || limit - offset < kZip64EndSize ||
      !source.ReadAt(offset, record, sizeof(record), error) ||
      Load32(record) != kZip64EndSignature) {
    return Failure{error}("the ZIP64 end of central directory is damaged");
  }
  if (Load32(record + 16) != 0 || Load32(record + 20) != 0 ||
      Load64(record + 24) != Load64(record + 32)) {
    return Failure{error}(kMultiVolume);
  }
  layout->entries = Load64(record + 32);
  layout->directory_size = Load64(record + 40);
  layout->directory_offset = Load64(record + 48);
  layout->end_records = offset;
  return true;
}

bool ReadLayout(ByteSource& source, Layout* layout, std::string* error) {
  uint64_t position = 0;
  uint8_t end[kEndSize];
  if (!FindEndRecord(source, &position, end, error)) return false;
  if (Load16(end + 4) != 0 || Load16(end + 6) != 0 ||
      Load16(end + 8) != Load16(end + 10)) {
    return Failure{error}(kMultiVolume);
  }
  layout->entries = Load16(end + 10);
  layout->directory_size = Load32(end + 12);
  layout->directory_offset = Load32(end + 16);
  layout->end_records = position;
  if (!ReadZip64End(source, position, layout, error)) return false;
  if (layout->directory_offset > layout->end_records ||
      layout->directory_size > layout->end_records - layout->directory_offset) {
    return Failure{error}("the central directory lies outside the archive");
  }
  if (layout->entries > layout->directory_size / kCentralSize) {
    return Failure{error}("the central directory is too small for its " +
                          std::to_string(layout->entries) + " entries");
  }
  return true;
}

// Replaces the fields that hold 0xFFFF... by their ZIP64 extra values.
bool ApplyZip64Extra(const std::vector<uint8_t>& extra, uint32_t disk,
                     Entry* entry, std::string* error) {
  // The ZIP64 field order: uncompressed size, compressed size, offset.
  uint64_t* wanted[3] = {nullptr, nullptr, nullptr};
  size_t count = 0;
  for (uint64_t* field : {&entry->uncompressed_size, &entry->compressed_size,
                          &entry->local_header_offset}) {
    if (*field == kUnset32) wanted[count++] = field;
  }
  if (count == 0 && disk != kUnset16) {
    return disk == 0 || Failure{error}(kMultiVolume);
  }
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = Load16(&extra[at]);
    const size_t size = Load16(&extra[at + 2]);
    if (size > extra.size() - at - 4) break;
    if (id == kZip64ExtraId) {
      const size_t need = count * 8 + (disk == kUnset16 ? 4 : 0);
      if (size < need) break;
      for (size_t i = 0; i < count; ++i) {
        *wanted[i] = Load64(&extra[at + 4 + 8 * i]);
      }
      if (disk == kUnset16) disk = Load32(&extra[at + 4 + 8 * count]);
      return disk == 0 || Failure{error}(kMultiVolume);
    }
    at += 4 + size;
  }
  return Failure{error}(Describe(*entry) +
                        ": its ZIP64 extra field is missing or short");
}

bool ReadEntry(ByteSource& source, uint64_t* offset, uint64_t end, Entry* entry,
               std::string* error) {
  uint8_t h[kCentralSize];
  if (end - *offset < kCentralSize ||
      !source.ReadAt(*offset, h, sizeof(h), error)) {
    return Failure{error}("the central directory ends inside an entry");
  }
  if (Load32(h) != kCentralSignature) {
    return Failure{error}("bad central directory entry at offset " +
                          std::to_string(*offset));
  }
  entry->made_by = Load16(h + 4);
  entry->flags = Load16(h + 8);
  entry->method = Load16(h + 10);
  entry->crc32 = Load32(h + 16);
  entry->compressed_size = Load32(h + 20);
  entry->uncompressed_size = Load32(h + 24);
  const size_t name_size = Load16(h + 28), extra_size = Load16(h + 30);
  const uint64_t total = kCentralSize + name_size + extra_size + Load16(h + 32);
  entry->external_attributes = Load32(h + 38);
  entry->local_header_offset = Load32(h + 42);
  if (end - *offset < total) {
    return Failure{error}("the central directory ends inside an entry");
  }
  entry->name.resize(name_size);
  std::vector<uint8_t> extra(extra_size);
  if (!source.ReadAt(*offset + kCentralSize, entry->name.data(), name_size,
                     error) ||
      !source.ReadAt(*offset + kCentralSize + name_size, extra.data(),
                     extra_size, error) ||
      !ApplyZip64Extra(extra, Load16(h + 34), entry, error)) {
    return false;
  }
  *offset += total;
  return true;
}

// Sets each entry's data limit; fails for shared or misplaced local headers.
bool SetDataLimits(const Layout& layout, std::vector<Entry>* entries,
                   std::string* error) {
  std::vector<uint64_t> starts;
  starts.reserve(entries->size());
  for (const Entry& e : *entries) starts.push_back(e.local_header_offset);
  std::sort(starts.begin(), starts.end());
  const uint64_t directory_end =
      layout.directory_offset + layout.directory_size;
  for (Entry& e : *entries) {
    const uint64_t at = e.local_header_offset;
    auto next = std::upper_bound(starts.begin(), starts.end(), at);
    if (next - starts.begin() >= 2 && *(next - 2) == at) {
      return Failure{error}(Describe(e) + " overlaps another entry");
    }
    if ((at >= layout.directory_offset && at < directory_end) ||
        at >= layout.end_records) {
      return Failure{error}(Describe(e) +
                            ": its local header lies outside the data area");
    }
    uint64_t limit = layout.end_records;
    if (next != starts.end()) limit = std::min(limit, *next);
    if (layout.directory_offset > at)
      limit = std::min(limit, layout.directory_offset);
    e.data_limit = limit;
  }
  return true;
}

}  // namespace

std::optional<uint32_t> Entry::UnixMode() const {
  const uint8_t host = static_cast<uint8_t>(made_by >> 8);
  const uint32_t mode = external_attributes >> 16;
  if ((host != kHostUnix && host != kHostMacOs) || mode == 0)
    return std::nullopt;
  return mode;
}

std::string Describe(const Entry& entry) {
  std::string out = "entry \"";
  for (unsigned char c : entry.name) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

DirectoryResult ReadDirectory(ByteSource& source) {
  DirectoryResult result;
  Layout layout;
  if (!ReadLayout(source, &layout, &result.error)) return result;
  result.entries.resize(static_cast<size_t>(layout.entries));
  uint64_t offset = layout.directory_offset;
  const uint64_t end = layout.directory_offset + layout.directory_size;
  for (Entry& entry : result.entries) {
    if (!ReadEntry(source, &offset, end, &entry, &result.error)) {
      result.entries.clear();
      return result;
    }
  }
  if (!SetDataLimits(layout, &result.entries, &result.error)) {
    result.entries.clear();
    return result;
  }
  result.success = true;
  return result;
}

}  // namespace tovrik::Zip
