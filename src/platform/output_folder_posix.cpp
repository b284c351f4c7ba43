#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/error_text.h"
#include "platform/output_folder.h"

namespace tovrik::platform {
namespace {

// The longest path name the system takes whole, its final NUL not counted.
constexpr size_t kMaxPathBytes = PATH_MAX - 1;

// `path` cut in its middle when it is too long to read in a message, at
// UTF-8 character boundaries.
std::string Abbreviated(const std::string& path) {
  constexpr size_t kHead = 120;
  constexpr size_t kTail = 60;
  if (path.size() <= kHead + kTail) return path;
  auto is_continuation = [&path](size_t at) {
    return (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80;
  };
  size_t head = kHead;
  while (head > 0 && is_continuation(head)) --head;
  size_t tail = path.size() - kTail;
  while (tail < path.size() && is_continuation(tail)) ++tail;
  return path.substr(0, head) + "..." + path.substr(tail);
}

// Why opening `name` below `parent` without following links failed: a link
// shows as ELOOP, or as ENOTDIR when a folder was asked for.
std::string NoFollowReason(int parent, const std::string& name, int err) {
  struct stat st;
  if ((err == ELOOP || err == ENOTDIR) &&
      ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return "is a link, which is never followed";
  }
  if (err == ENOTDIR) return "is not a folder";
  return ErrnoText(err);
}

// Opens the folder `name` below `parent`, creating it when missing.
int OpenOrMakeFolderAt(int parent, const std::string& name, int* err) {
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    *err = errno;
    return -1;
  }
  int fd = ::openat(parent, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) *err = errno;
  return fd;
}

// Opens the regular file `name` below `parent` for writing, creating or
// truncating it. A link at its place is removed, never followed, and a new
// file made instead; O_EXCL fails the open if a link reappears meanwhile.
// O_NONBLOCK keeps a planted FIFO from blocking the open.
int OpenFileAt(int parent, const std::string& name, int* err) {
  constexpr int kFlags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = ::openat(parent, name.c_str(), kFlags | O_TRUNC, 0666);
  struct stat st;
  if (fd < 0 && errno == ELOOP &&
      ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) == 0) {
      fd = ::openat(parent, name.c_str(), kFlags | O_EXCL, 0666);
    }
  }
  if (fd < 0) *err = errno;
  return fd;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::Write(const void* data, size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    ssize_t n = ::write(fd_, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Error(ErrnoFailure("write", path_, errno));
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status OutputFile::Close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    return Status::Error(ErrnoFailure("close", path_, errno));
  }
  return Status::Ok();
}

OutputFolder::~OutputFolder() {
  CutBack(0);
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::string OutputFolder::Describe(const std::vector<std::string>& segments,
                                   size_t count) const {
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) path += "/" + segments[i];
  return path;
}

Status OutputFolder::CheckLength(
    const char* op, const std::vector<std::string>& segments) const {
  size_t bytes = root_.size();
  for (const std::string& segment : segments) bytes += 1 + segment.size();
  if (bytes <= kMaxPathBytes) return Status::Ok();
  return Status::Error(
      std::string(op) + " " + Abbreviated(Describe(segments, segments.size())) +
      ": " + ErrnoText(ENAMETOOLONG) + " (" + std::to_string(bytes) +
      " bytes in " + std::to_string(segments.size()) +
      " levels; a path ends at " + std::to_string(kMaxPathBytes) + " bytes)");
}

Status OutputFolder::OpenRoot() {
  if (root_fd_ >= 0) return Status::Ok();
  std::error_code ec;
  std::filesystem::create_directories(root_, ec);
  if (ec) {
    return Status::Error("create folder " + root_ + ": " + ec.message());
  }
  root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) {
    return Status::Error(ErrnoFailure("open folder", root_, errno));
  }
  return Status::Ok();
}

size_t OutputFolder::ReusableLevels(const std::vector<std::string>& segments,
                                    size_t count) {
  const size_t limit = std::min(count, path_.size());
  size_t common = 0;
  while (common < limit && path_[common] == segments[common]) ++common;
  // Below the kept levels only the end of path_ is open.
  if (common < path_.size()) CutBack(std::min(common, kKeptLevels));
  return path_.size();
}

int OutputFolder::FolderAt(size_t level) const {
  if (level == 0) return root_fd_;
  return level <= kept_.size() ? kept_[level - 1] : deep_fd_;
}

void OutputFolder::Descend(const std::string& name, int fd) {
  path_.push_back(name);
  if (path_.size() <= kKeptLevels) {
    kept_.push_back(fd);
    return;
  }
  if (deep_fd_ >= 0) ::close(deep_fd_);
  deep_fd_ = fd;
}

void OutputFolder::CutBack(size_t level) {
  if (deep_fd_ >= 0) ::close(deep_fd_);
  deep_fd_ = -1;
  for (size_t i = level; i < kept_.size(); ++i) ::close(kept_[i]);
  kept_.resize(level);
  path_.resize(level);
}

Result<int> OutputFolder::OpenFolder(const std::vector<std::string>& segments,
                                     size_t count) {
  Status root = OpenRoot();
  if (!root.ok()) return root;
  size_t level = ReusableLevels(segments, count);
  int parent = FolderAt(level);
  for (; level < count; ++level) {
    int err = 0;
    const int next = OpenOrMakeFolderAt(parent, segments[level], &err);
    if (next < 0) {
      return Status::Error("create folder " + Describe(segments, level + 1) +
                           ": " + NoFollowReason(parent, segments[level], err));
    }
    Descend(segments[level], next);
    parent = next;
  }
  return parent;
}

Status OutputFolder::MakeFolders(const std::vector<std::string>& segments) {
  Status fits = CheckLength("create folder", segments);
  if (!fits.ok()) return fits;
  return OpenFolder(segments, segments.size()).status();
}

Result<OutputFile> OutputFolder::CreateFile(
    const std::vector<std::string>& segments, std::optional<uint32_t> mode) {
  Status fits = CheckLength("create file", segments);
  if (!fits.ok()) return fits;
  const std::string path = Describe(segments, segments.size());
  Result<int> parent = OpenFolder(segments, segments.size() - 1);
  if (!parent.ok()) return parent.status();
  int err = 0;
  const int fd = OpenFileAt(*parent, segments.back(), &err);
  if (fd < 0) {
    return Status::Error("create file " + path + ": " +
                         NoFollowReason(*parent, segments.back(), err));
  }
  OutputFile file(fd, path);  // closes `fd` on every failure below
  // Anything that is not a regular file (a FIFO, a device) is refused.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return Status::Error("create file " + path + ": not a regular file");
  }
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 0777)) != 0) {
    return Status::Error(ErrnoFailure("chmod", path, errno));
  }
  return file;
}

}  // namespace tovrik::platform
