#include "package/zip_archive.h"

#include <exception>
#include <optional>

#include "platform/output_folder.h"
#include "platform/random_access_file.h"
#include "package/zip_directory.h"
#include "package/zip_entry_decoder.h"
#include "package/zip_entry_name.h"
#include "package/zip_local_header.h"
#include "package/zip_source.h"

namespace tovrik::Zip {
namespace {

class FileSink : public ByteSink {
 public:
  explicit FileSink(platform::OutputFile& file) : file_(file) {}
  bool Write(const uint8_t* data, size_t len, std::string* error) override {
    Status written = file_.Write(data, len);
    if (!written.ok()) *error = written.error();
    return written.ok();
  }

 private:
  platform::OutputFile& file_;
};

class NullSink : public ByteSink {
 public:
  bool Write(const uint8_t*, size_t, std::string*) override { return true; }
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

std::string ExtractFolder(ByteSource& source, const Entry& entry,
                          const EntryPath& path, uint64_t data_offset,
                          EntryDecoder& decoder, platform::OutputFolder& out) {
  if (entry.uncompressed_size != 0) {
    return Describe(entry) + ": a folder entry that carries data";
  }
  NullSink none;
  DecodeStatus decoded = decoder.Decode(source, entry, data_offset, none);
  if (!decoded.success) return decoded.error;
  Status made = out.MakeFolders(path.segments);
  return made.ok() ? "" : made.error();
}

std::string ExtractFile(ByteSource& source, const Entry& entry,
                        const EntryPath& path, uint64_t data_offset,
                        EntryDecoder& decoder, platform::OutputFolder& out) {
  Result<platform::OutputFile> created =
      out.CreateFile(path.segments, PermissionsOf(entry));
  if (!created.ok()) return created.error();
  FileSink sink(*created);
  DecodeStatus decoded = decoder.Decode(source, entry, data_offset, sink);
  if (!decoded.success) return decoded.error;
  Status closed = created->Close();
  return closed.ok() ? "" : closed.error();
}

// Unpacks one entry and counts it in *files when it is a file; the error
// text, or "" when it was written.
std::string ExtractEntry(ByteSource& source, const Entry& entry,
                         EntryDecoder& decoder, platform::OutputFolder& out,
                         uint64_t* files) {
  if (entry.IsEncrypted()) {
    return Describe(entry) + ": encrypted entries are not supported";
  }
  if (!EntryDecoder::Supports(entry.method)) {
    return Describe(entry) + ": unsupported compression method " +
           std::to_string(entry.method);
  }
  const EntryPath path = ParseEntryName(entry.name);
  if (!path.success) return Describe(entry) + " " + path.error;
  const DataResult data = LocateData(source, entry);
  if (!data.success) return data.error;
  if (path.is_folder) {
    return ExtractFolder(source, entry, path, data.data_offset, decoder, out);
  }
  std::string error =
      ExtractFile(source, entry, path, data.data_offset, decoder, out);
  if (error.empty()) ++*files;
  return error;
}

ExtractResult Extract(const std::string& archive_path,
                      const std::string& folder) {
  Result<std::unique_ptr<platform::RandomAccessFile>> opened =
      platform::RandomAccessFile::Open(archive_path);
  if (!opened.ok()) return {false, opened.error(), 0};
  FileSource source(**opened);
  DirectoryResult directory = ReadDirectory(source);
  if (!directory.success) {
    return {false, archive_path + ": " + directory.error, 0};
  }
  platform::OutputFolder out(folder);
  EntryDecoder decoder;
  ExtractResult result;
  for (const Entry& entry : directory.entries) {
    const std::string error =
        ExtractEntry(source, entry, decoder, out, &result.files);
    if (!error.empty()) {
      result.error = archive_path + ": " + error;
      return result;
    }
  }
  result.success = true;
  return result;
}

}  // namespace

ExtractResult ExtractArchive(const std::string& archive_path,
                             const std::string& folder) noexcept {
  try {
    return Extract(archive_path, folder);
  } catch (const std::exception& e) {
    return {false, std::string("unpacking ") + archive_path + ": " + e.what(),
            0};
  }
}

}  // namespace tovrik::Zip
