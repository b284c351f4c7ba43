#include "package/archive_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/path_text.h"

namespace tovrik {
namespace {

// The archive paths being written by downloads of this process.
struct OpenArchives {
  std::mutex mu;
  std::set<std::string> paths;  // guarded by mu
};

OpenArchives& Open() {
  static OpenArchives open;
  return open;
}

// One spelling per file, so that "a/../x.zip" and "x.zip" meet.
std::string ClaimKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path given = platform::PathOf(path);
  std::filesystem::path full = std::filesystem::absolute(given, ec);
  return platform::TextOf((ec ? given : full).lexically_normal());
}

}  // namespace

ArchiveFile::ArchiveFile(std::string path, std::string profile_name, Logger log,
                         bool hash)
    : path_(std::move(path)),
      profile_name_(std::move(profile_name)),
      log_(std::move(log)) {
  if (hash) sha_.emplace();
}

ArchiveFile::~ArchiveFile() { Release(); }

Status ArchiveFile::Begin(int64_t content_length) {
  total_ = content_length > 0 ? content_length : 0;
  last_progress_ = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(Open().mu);
    claim_key_ = ClaimKey(path_);
    claimed_ = Open().paths.insert(claim_key_).second;
  }
  if (!claimed_) {
    return Status::Error("the archive file " + path_ +
                         " is being written by another download");
  }
  if (Status opened = file_.Open(path_); !opened.ok()) {
    if (!file_.HeldByAnother()) return opened;
    return Status::Error("the archive file " + path_ +
                         " is being written by another process");
  }
  writing_ = true;
  return Status::Ok();
}

Status ArchiveFile::Flush() {
  Status written = file_.Write(buffer_.data(), buffered_);
  buffered_ = 0;
  return written;
}

Status ArchiveFile::Write(const char* data, size_t size) {
  if (sha_) sha_->Update(data, size);
  while (size > 0) {
    size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, data, take);
    buffered_ += take, data += take, size -= take;
    done_ += static_cast<int64_t>(take);
    if (buffered_ < buffer_.size()) break;
    if (Status flushed = Flush(); !flushed.ok()) return flushed;
  }
  const auto now = std::chrono::steady_clock::now();
  if (total_ > 0 && now - last_progress_ >= std::chrono::seconds(1)) {
    log_.Information("Download progress for {Name}: {Progress}%", profile_name_,
                     done_ * 100 / total_);
    last_progress_ = now;
  }
  return Status::Ok();
}

Status ArchiveFile::Close() {
  Status closed;
  if (writing_) {
    closed = Flush();
    Status handle = file_.CloseWriting();
    if (closed.ok()) closed = std::move(handle);
    writing_ = false;
  }
  if (sha_ && !digest_hex_) digest_hex_ = Sha256::ToHex(sha_->Finish());
  return closed;
}

void ArchiveFile::Release() {
  (void)Close();
  file_.Release();
  if (claimed_) {
    std::lock_guard<std::mutex> lock(Open().mu);
    Open().paths.erase(claim_key_);
    claimed_ = false;
  }
}

}  // namespace tovrik
