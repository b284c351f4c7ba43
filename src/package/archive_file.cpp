#include "package/archive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/error_text.h"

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
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : full).lexically_normal().string();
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

std::string ArchiveFile::Begin(int64_t content_length) {
  total_ = content_length > 0 ? content_length : 0;
  last_progress_ = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(Open().mu);
    claim_key_ = ClaimKey(path_);
    claimed_ = Open().paths.insert(claim_key_).second;
  }
  if (!claimed_) {
    return "the archive file " + path_ +
           " is being written by another download";
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return "open " + path_ + ": " + platform::ErrnoText(errno);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK
               ? "the archive file " + path_ +
                     " is being written by another process"
               : "lock " + path_ + ": " + platform::ErrnoText(errno);
  }
  // The lock belongs to the open file, which this handle keeps open after
  // the writing handle is closed.
  lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (lock_fd_ < 0) return "lock " + path_ + ": " + platform::ErrnoText(errno);
  // Only a file with content is cut: on ext4 a truncation makes the close
  // write the whole new file out at once.
  struct stat st;
  if (::fstat(fd_, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd_, 0) != 0)) {
    return "truncate " + path_ + ": " + platform::ErrnoText(errno);
  }
  return {};
}

Status ArchiveFile::Flush() {
  for (size_t at = 0; at < buffered_;) {
    ssize_t n = ::write(fd_, buffer_.data() + at, buffered_ - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return Status::Error("write " + path_ + ": " +
                           platform::ErrnoText(errno));
    }
    at += static_cast<size_t>(n);
  }
  buffered_ = 0;
  return Status::Ok();
}

std::string ArchiveFile::Write(const char* data, size_t size) {
  if (sha_) sha_->Update(data, size);
  while (size > 0) {
    size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, data, take);
    buffered_ += take, data += take, size -= take;
    done_ += static_cast<int64_t>(take);
    if (buffered_ < buffer_.size()) break;
    if (Status flushed = Flush(); !flushed.ok()) return flushed.error();
  }
  const auto now = std::chrono::steady_clock::now();
  if (total_ > 0 && now - last_progress_ >= std::chrono::seconds(1)) {
    log_.Information("Download progress for {Name}: {Progress}%", profile_name_,
                     done_ * 100 / total_);
    last_progress_ = now;
  }
  return {};
}

Status ArchiveFile::Close() {
  Status closed;
  if (fd_ >= 0) closed = Flush();
  if (fd_ >= 0 && ::close(fd_) != 0 && closed.ok()) {
    closed =
        Status::Error("close " + path_ + ": " + platform::ErrnoText(errno));
  }
  fd_ = -1;
  if (sha_ && !digest_hex_) digest_hex_ = Sha256::ToHex(sha_->Finish());
  return closed;
}

void ArchiveFile::Release() {
  (void)Close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  if (claimed_) {
    std::lock_guard<std::mutex> lock(Open().mu);
    Open().paths.erase(claim_key_);
    claimed_ = false;
  }
}

}  // namespace tovrik
