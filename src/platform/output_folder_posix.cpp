/*
 * Walks from an open root descriptor down to a folder or file, one path segment at a time, so that
 * each step is resolved against a folder already held open. OpenFolder does the walk for both
 * MakeFolders and CreateFile and keeps the descriptors it opens in folders_, keyed by the path
 * below the root. CreateFile then opens the last segment in the folder it was given and passes the
 * descriptor to an OutputFile, which owns it from there. Cached folder descriptors stay with
 * OutputFolder and are closed when the cache is dropped or the object is destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/error_text.h"
#include "platform/output_folder.h"

namespace tovrik::platform {
namespace {

// Bounds the open descriptors: the cache is dropped when it reaches this.
constexpr size_t kMaxCachedFolders = 256;

// Why opening `name` below `parent` without following links failed: a link
// shows as ELOOP, or as ENOTDIR when a folder was asked for.
std::string NoFollowReason(int parent, const std::string& name, int err) {
  // errno alone is ambiguous: ENOTDIR also comes from a plain file in a folder's place. The entry
  // itself is examined, without following it, to choose the text.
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
  // Making first and accepting EEXIST avoids a gap between a test and the creation. EEXIST does
  // not say what kind of entry is there; the openat below settles that by refusing links and
  // non-folders.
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
    // unlinkat removes the link itself and leaves its target alone. If the removal fails, fd stays
    // -1 and errno holds the reason.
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
  // Leaves the source without a descriptor, so only one of the two objects closes it.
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

bool OutputFile::Write(const void* data, size_t len, std::string* error) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    // write may accept only part of the data; the pointer and the remaining length advance by what
    // was taken, and the loop goes on with the rest.
    ssize_t n = ::write(fd_, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "write " + path_ + ": " + ErrnoText(errno);
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Close(std::string* error) {
  int fd = fd_;
  // Cleared before the result is known, so neither a second Close nor the destructor closes the
  // same number again, which might by then belong to another file.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    *error = "close " + path_ + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

OutputFolder::~OutputFolder() {
  for (auto& [key, fd] : folders_) ::close(fd);
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::string OutputFolder::Describe(const std::vector<std::string>& segments,
                                   size_t count) const {
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) path += "/" + segments[i];
  return path;
}

bool OutputFolder::OpenRoot(std::string* error) {
  if (root_fd_ >= 0) return true;
  std::error_code ec;
  std::filesystem::create_directories(root_, ec);
  if (ec) {
    *error = "create folder " + root_ + ": " + ec.message();
    return false;
  }
  // No O_NOFOLLOW here, unlike the steps below the root: the root may itself be a link.
  root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) {
    *error = "open folder " + root_ + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

bool OutputFolder::OpenFolder(const std::vector<std::string>& segments,
                              size_t count, int* fd, std::string* error) {
  if (!OpenRoot(error)) return false;
  // Dropped only before a walk starts, since the loop below uses cached descriptors as parents.
  // The cache can thus pass the limit by the depth of one path, until the next call.
  if (folders_.size() >= kMaxCachedFolders) {
    for (auto& [key, open_fd] : folders_) ::close(open_fd);
    folders_.clear();
  }
  int parent = root_fd_;
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += segments[i];
    // For segments "a" and "b" the keys are "a" and then "a/b", so a later file in "a/c" reuses
    // the descriptor of "a". Folders made before a failing step stay on disk and in the cache.
    auto it = folders_.find(key);
    if (it != folders_.end()) {
      parent = it->second;
      continue;
    }
    int err = 0;
    int next = OpenOrMakeFolderAt(parent, segments[i], &err);
    if (next < 0) {
      *error = "create folder " + Describe(segments, i + 1) + ": " +
               NoFollowReason(parent, segments[i], err);
      return false;
    }
    folders_.emplace(key, next);
    parent = next;
  }
  *fd = parent;
  return true;
}

FolderStatus OutputFolder::MakeFolders(
    const std::vector<std::string>& segments) {
  FolderStatus status;
  int fd = -1;
  status.success = OpenFolder(segments, segments.size(), &fd, &status.error);
  return status;
}

CreateFileResult OutputFolder::CreateFile(
    const std::vector<std::string>& segments, std::optional<uint32_t> mode) {
  CreateFileResult result;
  const std::string path = Describe(segments, segments.size());
  int parent = -1;
  // The last segment is the file name, so the walk stops one short of it. With a single segment
  // the count is 0 and the parent is the root.
  if (!OpenFolder(segments, segments.size() - 1, &parent, &result.error)) {
    return result;
  }
  int err = 0;
  const int fd = OpenFileAt(parent, segments.back(), &err);
  if (fd < 0) {
    result.error = "create file " + path + ": " +
                   NoFollowReason(parent, segments.back(), err);
    return result;
  }
  // Ownership passes before the checks below, so the descriptor is closed with the result on the
  // failing returns too.
  result.file = OutputFile(fd, path);
  // Anything that is not a regular file (a FIFO, a device) is refused.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = "create file " + path + ": not a regular file";
    return result;
  }
  // The mask drops set-user-ID, set-group-ID and sticky bits. fchmod is not subject to the umask,
  // so the mode is applied exactly as given.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 0777)) != 0) {
    result.error = "chmod " + path + ": " + ErrnoText(errno);
    return result;
  }
  result.success = true;
  return result;
}

}  // namespace tovrik::platform
