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

Status FindEndRecord(ByteSource& source, uint64_t* position, uint8_t* record) {
  const uint64_t size = source.Size();
  const char kNoEnd[] = "not a ZIP archive: no end of central directory";
  if (size < kEndSize) return Status::Error(kNoEnd);
  const size_t tail_size =
      static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kMaxCommentSize));
  std::vector<uint8_t> tail(tail_size);
  Status read = source.ReadAt(size - tail_size, tail.data(), tail_size);
  if (!read.ok()) return read;
  for (size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    const uint8_t* p = &tail[i];
    if (Load32(p) == kEndSignature &&
        i + kEndSize + Load16(p + 20) <= tail_size) {
      std::copy(p, p + kEndSize, record);
      *position = size - tail_size + i;
      return Status::Ok();
    }
  }
  return Status::Error(kNoEnd);
}

Status ReadZip64End(ByteSource& source, uint64_t end_position, Layout* layout) {
  uint8_t locator[kZip64LocatorSize];
  if (end_position < kZip64LocatorSize ||
      !source.ReadAt(end_position - kZip64LocatorSize, locator, sizeof(locator))
           .ok() ||
      Load32(locator) != kZip64LocatorSignature) {
    return Status::Ok();  // no ZIP64 records: the plain values stand
  }
  if (Load32(locator + 4) != 0 || Load32(locator + 16) > 1) {
    return Status::Error(kMultiVolume);
  }
  const uint64_t offset = Load64(locator + 8);
  const uint64_t limit = end_position - kZip64LocatorSize;
  uint8_t record[kZip64EndSize];
  if (offset > limit || limit - offset < kZip64EndSize ||
      !source.ReadAt(offset, record, sizeof(record)).ok() ||
      Load32(record) != kZip64EndSignature) {
    return Status::Error("the ZIP64 end of central directory is damaged");
  }
  if (Load32(record + 16) != 0 || Load32(record + 20) != 0 ||
      Load64(record + 24) != Load64(record + 32)) {
    return Status::Error(kMultiVolume);
  }
  layout->entries = Load64(record + 32);
  layout->directory_size = Load64(record + 40);
  layout->directory_offset = Load64(record + 48);
  layout->end_records = offset;
  return Status::Ok();
}

Status ReadLayout(ByteSource& source, Layout* layout) {
  uint64_t position = 0;
  uint8_t end[kEndSize];
  if (Status found = FindEndRecord(source, &position, end); !found.ok()) {
    return found;
  }
  if (Load16(end + 4) != 0 || Load16(end + 6) != 0 ||
      Load16(end + 8) != Load16(end + 10)) {
    return Status::Error(kMultiVolume);
  }
  layout->entries = Load16(end + 10);
  layout->directory_size = Load32(end + 12);
  layout->directory_offset = Load32(end + 16);
  layout->end_records = position;
  if (Status zip64 = ReadZip64End(source, position, layout); !zip64.ok()) {
    return zip64;
  }
  if (layout->directory_offset > layout->end_records ||
      layout->directory_size > layout->end_records - layout->directory_offset) {
    return Status::Error("the central directory lies outside the archive");
  }
  if (layout->entries > layout->directory_size / kCentralSize) {
    return Status::Error("the central directory is too small for its " +
                         std::to_string(layout->entries) + " entries");
  }
  return Status::Ok();
}

Status SingleVolume(uint32_t disk) {
  return disk == 0 ? Status::Ok() : Status::Error(kMultiVolume);
}

// Replaces the fields that hold 0xFFFF... by their ZIP64 extra values.
Status ApplyZip64Extra(const std::vector<uint8_t>& extra, uint32_t disk,
                       Entry* entry) {
  // The ZIP64 field order: uncompressed size, compressed size, offset.
  uint64_t* wanted[3] = {nullptr, nullptr, nullptr};
  size_t count = 0;
  for (uint64_t* field : {&entry->uncompressed_size, &entry->compressed_size,
                          &entry->local_header_offset}) {
    if (*field == kUnset32) wanted[count++] = field;
  }
  if (count == 0 && disk != kUnset16) return SingleVolume(disk);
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
      return SingleVolume(disk);
    }
    at += 4 + size;
  }
  return Status::Error(Describe(*entry) +
                       ": its ZIP64 extra field is missing or short");
}

Status ReadEntry(ByteSource& source, uint64_t* offset, uint64_t end,
                 Entry* entry) {
  const char kEndsInside[] = "the central directory ends inside an entry";
  uint8_t h[kCentralSize];
  if (end - *offset < kCentralSize ||
      !source.ReadAt(*offset, h, sizeof(h)).ok()) {
    return Status::Error(kEndsInside);
  }
  if (Load32(h) != kCentralSignature) {
    return Status::Error("bad central directory entry at offset " +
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
  if (end - *offset < total) return Status::Error(kEndsInside);
  entry->name.resize(name_size);
  std::vector<uint8_t> extra(extra_size);
  Status read =
      source.ReadAt(*offset + kCentralSize, entry->name.data(), name_size);
  if (read.ok()) {
    read = source.ReadAt(*offset + kCentralSize + name_size, extra.data(),
                         extra_size);
  }
  if (read.ok()) read = ApplyZip64Extra(extra, Load16(h + 34), entry);
  if (read.ok()) *offset += total;
  return read;
}

// Sets each entry's data limit; fails for shared or misplaced local headers.
Status SetDataLimits(const Layout& layout, std::vector<Entry>* entries) {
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
      return Status::Error(Describe(e) + " overlaps another entry");
    }
    if ((at >= layout.directory_offset && at < directory_end) ||
        at >= layout.end_records) {
      return Status::Error(Describe(e) +
                           ": its local header lies outside the data area");
    }
    uint64_t limit = layout.end_records;
    if (next != starts.end()) limit = std::min(limit, *next);
    if (layout.directory_offset > at)
      limit = std::min(limit, layout.directory_offset);
    e.data_limit = limit;
  }
  return Status::Ok();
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

Result<std::vector<Entry>> ReadDirectory(ByteSource& source) {
  Layout layout;
  if (Status read = ReadLayout(source, &layout); !read.ok()) return read;
  std::vector<Entry> entries(static_cast<size_t>(layout.entries));
  uint64_t offset = layout.directory_offset;
  const uint64_t end = layout.directory_offset + layout.directory_size;
  for (Entry& entry : entries) {
    Status read = ReadEntry(source, &offset, end, &entry);
    if (!read.ok()) return read;
  }
  if (Status set = SetDataLimits(layout, &entries); !set.ok()) return set;
  return entries;
}

}  // namespace tovrik::Zip
