#include "package/zip_archive.h"

#include <exception>
#include <optional>

#include "package/zip_directory.h"
#include "package/zip_entry_decoder.h"
#include "package/zip_entry_name.h"
#include "package/zip_local_header.h"
#include "package/zip_source.h"
#include "platform/output_folder.h"
#include "platform/random_access_file.h"

namespace tovrik::Zip {
namespace {

class FileSink : public ByteSink {
 public:
  explicit FileSink(platform::OutputFile& file) : file_(file) {}
  Status Write(const uint8_t* data, size_t len) override {
    return file_.Write(data, len);
  }

 private:
  platform::OutputFile& file_;
};

class NullSink : public ByteSink {
 public:
  Status Write(const uint8_t*, size_t) override { return Status::Ok(); }
};

// The file type and permission fields of the archive's Unix mode word. The
// archive records them in Unix's own layout, whatever system reads it.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixTypeLink = 0120000;
constexpr uint32_t kUnixPermissions = 0777;

// The permission bits to give a file entry; none for a link entry, which is
// written as a plain file holding the link's target. The mode is the one the
// archive records (file type 0120000 is a link), whatever system reads it.
std::optional<uint32_t> PermissionsOf(const Entry& entry) {
  const std::optional<uint32_t> mode = entry.UnixMode();
  if (!mode || (*mode & kUnixTypeMask) == kUnixTypeLink) return std::nullopt;
  return *mode & kUnixPermissions;
}

Status ExtractFolder(ByteSource& source, const Entry& entry,
                     const EntryPath& path, uint64_t data_offset,
                     EntryDecoder& decoder, platform::OutputFolder& out) {
  if (entry.uncompressed_size != 0) {
    return Status::Error(Describe(entry) +
                         ": a folder entry that carries data");
  }
  NullSink none;
  Status decoded = decoder.Decode(source, entry, data_offset, none);
  if (!decoded.ok()) return decoded;
  return out.MakeFolders(path.segments);
}

Status ExtractFile(ByteSource& source, const Entry& entry,
                   const EntryPath& path, uint64_t data_offset,
                   EntryDecoder& decoder, platform::OutputFolder& out) {
  Result<platform::OutputFile> created =
      out.CreateRegularFile(path.segments, PermissionsOf(entry));
  if (!created.ok()) return created.status();
  FileSink sink(*created);
  Status decoded = decoder.Decode(source, entry, data_offset, sink);
  if (!decoded.ok()) return decoded;
  return created->Close();
}

// Unpacks one entry and counts it in *files when it is a file.
Status ExtractEntry(ByteSource& source, const Entry& entry,
                    EntryDecoder& decoder, platform::OutputFolder& out,
                    uint64_t* files) {
  if (entry.IsEncrypted()) {
    return Status::Error(Describe(entry) +
                         ": encrypted entries are not supported");
  }
  if (!EntryDecoder::Supports(entry.method)) {
    return Status::Error(Describe(entry) + ": unsupported compression method " +
                         std::to_string(entry.method));
  }
  const Result<EntryPath> path = ParseEntryName(entry.name);
  if (!path.ok()) return Status::Error(Describe(entry) + " " + path.error());
  const Result<uint64_t> data = LocateData(source, entry);
  if (!data.ok()) return data.status();
  if (path->is_folder) {
    return ExtractFolder(source, entry, *path, *data, decoder, out);
  }
  Status written = ExtractFile(source, entry, *path, *data, decoder, out);
  if (written.ok()) ++*files;
  return written;
}

Status Extract(const std::string& archive_path, const std::string& folder,
               uint64_t* files) {
  Result<std::unique_ptr<platform::RandomAccessFile>> opened =
      platform::RandomAccessFile::Open(archive_path);
  if (!opened.ok()) return opened.status();
  FileSource source(**opened);
  const Result<std::vector<Entry>> directory = ReadDirectory(source);
  if (!directory.ok()) {
    return Status::Error(archive_path + ": " + directory.error());
  }
  platform::OutputFolder out(folder);
  EntryDecoder decoder;
  for (const Entry& entry : *directory) {
    Status written = ExtractEntry(source, entry, decoder, out, files);
    if (!written.ok()) {
      return Status::Error(archive_path + ": " + written.error());
    }
  }
  return Status::Ok();
}

}  // namespace

Status ExtractArchive(const std::string& archive_path,
                      const std::string& folder, uint64_t* files) noexcept {
  uint64_t ignored = 0;
  if (files == nullptr) files = &ignored;
  *files = 0;
  try {
    return Extract(archive_path, folder, files);
  } catch (const std::exception& e) {
    return Status::Error(std::string("unpacking ") + archive_path + ": " +
                         e.what());
  }
}

}  // namespace tovrik::Zip
