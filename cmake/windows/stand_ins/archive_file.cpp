// Stand-in for package/archive_file in the Windows build, until the
// file is written through the platform layer (its flock and descriptor
// calls do not build for Windows): every download fails at its start.

#include "package/archive_file.h"

namespace tovrik {

ArchiveFile::ArchiveFile(std::string path, std::string profile_name, Logger log,
                         bool)
    : path_(std::move(path)),
      profile_name_(std::move(profile_name)),
      log_(std::move(log)) {}

ArchiveFile::~ArchiveFile() = default;

std::string ArchiveFile::Begin(int64_t) {
  return "open " + path_ + ": not supported on this system yet";
}

std::string ArchiveFile::Write(const char*, size_t) {
  return "write " + path_ + ": not supported on this system yet";
}

Status ArchiveFile::Close() { return Status::Ok(); }

void ArchiveFile::Release() {}

}  // namespace tovrik
