#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/atomic_write.h"
#include "platform/error_text.h"
#include "platform/temp_sibling.h"

namespace tovrik::platform {
namespace {

// The file that a write of `path` replaces: the final target of a link.
Result<std::string> ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    return Status::Error(ErrnoFailure("resolve", path, errno));
  }
  std::string target(real);
  ::free(real);
  return target;
}

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

constexpr pid_t kMaxPid = std::numeric_limits<pid_t>::max();

std::string TempPrefix(const std::string& target) {
  return TempSiblingPrefix(std::filesystem::path(target).filename().native());
}

// Removes the new files beside `target` that writers killed mid-rewrite
// left. A file of a process that still runs (or of this one) may be in use
// and stays; so does one of a reused process id, at worst until that ends.
void RemoveStaleSiblings(const std::string& target) {
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (dir == nullptr) return;
  const std::string prefix = TempPrefix(target);
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    std::optional<uint32_t> owner = TempSiblingOwner(entry->d_name, prefix);
    // No process has an id past pid_t's range; kill() would read one cast
    // to a negative number as a process group.
    if (!owner || *owner > static_cast<uint32_t>(kMaxPid) ||
        *owner == static_cast<uint32_t>(::getpid())) {
      continue;
    }
    if (::kill(static_cast<pid_t>(*owner), 0) == 0 || errno != ESRCH) continue;
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The descriptor of a new file beside `target` that no other writer uses,
// opened for writing, with its path in `*temp_path`; fails with `*err` set
// when none can be made. Starts private (0600) when it will take an
// existing file's mode, else 0666 less the umask.
Result<int> CreateSibling(const std::string& target, bool replacing,
                          std::string* temp_path, int* err) {
  static std::atomic<unsigned> counter{0};
  const std::string base = FolderOf(target) + "/" + TempPrefix(target) +
                           std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = base + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp_path->c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    replacing ? 0600 : 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;  // a file of a live writer of our old pid
  }
  *err = errno;
  return Status::Error(ErrnoFailure("create", *temp_path, *err));
}

// Gives the new file the owner and permission bits of the old one. A change
// of owner that the system refuses keeps the writer as owner.
Status CopyAttributes(int fd, const struct stat& old, const std::string& temp) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    return Status::Error(ErrnoFailure("chmod", temp, errno));
  }
  return Status::Ok();
}

Status WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Status::Error(ErrnoFailure("write", path, n < 0 ? errno : EIO));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

Status Flush(int fd, const std::string& path) {
  if (::fsync(fd) == 0) return Status::Ok();
  return Status::Error(ErrnoFailure("fsync", path, errno));
}

// Makes room for `size` bytes in the open file of `old_size` bytes before
// any byte of it changes, so that a full disk fails while the old content
// is whole. A file system that cannot reserve room is written without.
Status Reserve(int fd, off_t old_size, size_t size, const std::string& path) {
  if (static_cast<off_t>(size) <= old_size) return Status::Ok();
#ifdef __linux__
  if (::fallocate(fd, 0, old_size, static_cast<off_t>(size) - old_size) == 0 ||
      errno == EOPNOTSUPP) {
    return Status::Ok();
  }
  Status failed = Status::Error(ErrnoFailure("allocate", path, errno));
  (void)::ftruncate(fd, old_size);
  return failed;
#else
  (void)fd;
  (void)path;
  return Status::Ok();
#endif
}

// Writes `content` over the whole of the open file at `fd`, cutting off
// what is left of the old content.
Status WriteOver(int fd, std::string_view content, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    return Status::Error(ErrnoFailure("stat", path, errno));
  }
  Status written = Reserve(fd, st.st_size, content.size(), path);
  if (written.ok()) written = WriteAll(fd, content, path);
  if (!written.ok()) return written;
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    return Status::Error(ErrnoFailure("truncate", path, errno));
  }
  return Status::Ok();
}

// Rewrites `target` over its own content, for a folder where no new file
// can be made: owner and mode stay as they are, but a crash in the middle
// leaves the file torn.
Status RewriteInPlace(const std::string& target, std::string_view content) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Status::Error(ErrnoFailure("open", target, errno));
  Status written = WriteOver(fd, content, target);
  if (written.ok()) written = Flush(fd, target);
  if (::close(fd) != 0 && written.ok()) {
    written = Status::Error(ErrnoFailure("close", target, errno));
  }
  return written;
}

// Flushes the rename to disk. The new content is in place already, so a
// folder that cannot be flushed (some file systems refuse) is no failure.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Writes `content` to a new file beside `target` and renames it over it.
Status Replace(const std::string& target, std::string_view content) {
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing &&
      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    // A read-only file stays so.
    return Status::Error(ErrnoFailure("access", target, errno));
  }
  RemoveStaleSiblings(target);
  std::string temp;
  int create_errno = 0;
  Result<int> created = CreateSibling(target, replacing, &temp, &create_errno);
  if (!created.ok()) {
    // A folder that may not be written holding a file that may.
    const bool denied = create_errno == EACCES || create_errno == EPERM;
    if (replacing && denied) return RewriteInPlace(target, content);
    return created.status();
  }
  const int fd = *created;
  Status written = replacing ? CopyAttributes(fd, old, temp) : Status::Ok();
  if (written.ok()) written = WriteAll(fd, content, temp);
  if (written.ok()) written = Flush(fd, temp);
  if (::close(fd) != 0 && written.ok()) {
    written = Status::Error(ErrnoFailure("close", temp, errno));
  }
  if (written.ok() && ::rename(temp.c_str(), target.c_str()) != 0) {
    written = Status::Error(ErrnoFailure("rename", target, errno));
  }
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  SyncFolder(FolderOf(target));
  return Status::Ok();
}

}  // namespace

Status WriteFileAtomically(const std::string& path,
                           std::string_view content) noexcept {
  try {
    Result<std::string> target = ResolveTarget(path);
    if (!target.ok()) return target.status();
    return Replace(*target, content);
  } catch (const std::exception& e) {  // out of memory forming a path
    return Status::Error(std::string("write ") + path + ": " + e.what());
  }
}

}  // namespace tovrik::platform
