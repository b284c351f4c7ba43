// The POSIX steps of platform/output_folder: every step from an open folder
// descriptor with O_NOFOLLOW.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/error_text.h"
#include "platform/output_folder.h"
#include "platform/output_folder_os.h"

namespace tovrik::platform {
namespace {

// The longest path name the system takes whole, its final NUL not counted.
constexpr size_t kMaxPathBytes = PATH_MAX - 1;

// The descriptor an OutputFolder or OutputFile keeps as its handle.
int Fd(intptr_t handle) { return static_cast<int>(handle); }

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

Status OutputFile::Write(const void* data, size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    ssize_t n = ::write(Fd(fd_), p, len);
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
  const int fd = Fd(fd_);
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    return Status::Error(ErrnoFailure("close", path_, errno));
  }
  return Status::Ok();
}

namespace output_folder_os {

PathMeasure Measure(const std::string& root,
                    const std::vector<std::string>& segments) {
  size_t bytes = root.size();
  for (const std::string& segment : segments) bytes += 1 + segment.size();
  return {bytes, kMaxPathBytes, "bytes", ErrnoText(ENAMETOOLONG)};
}

Result<intptr_t> OpenRoot(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) {
    return Status::Error("create folder " + root + ": " + ec.message());
  }
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::Error(ErrnoFailure("open folder", root, errno));
  return intptr_t{fd};
}

Result<intptr_t> OpenFolderBelow(intptr_t parent, const std::string& name,
                                 const std::string& path) {
  const int at = Fd(parent);
  int err = 0;
  if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) err = errno;
  int fd = -1;
  if (err == 0) {
    fd = ::openat(at, name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) err = errno;
  }
  if (fd < 0) {
    return Status::Error("create folder " + path + ": " +
                         NoFollowReason(at, name, err));
  }
  return intptr_t{fd};
}

Result<intptr_t> CreateFileBelow(intptr_t parent, const std::string& name,
                                 const std::string& path,
                                 std::optional<uint32_t> mode) {
  int err = 0;
  const int fd = OpenFileAt(Fd(parent), name, &err);
  if (fd < 0) {
    return Status::Error("create file " + path + ": " +
                         NoFollowReason(Fd(parent), name, err));
  }
  // Anything that is not a regular file (a FIFO, a device) is refused.
  struct stat st;
  Status refused = Status::Ok();
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused = Status::Error("create file " + path + ": not a regular file");
  } else if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 0777)) != 0) {
    refused = Status::Error(ErrnoFailure("chmod", path, errno));
  }
  if (!refused.ok()) {
    ::close(fd);
    return refused;
  }
  return intptr_t{fd};
}

void CloseFolder(intptr_t handle) { ::close(Fd(handle)); }

}  // namespace output_folder_os
}  // namespace tovrik::platform
