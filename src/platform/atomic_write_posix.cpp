#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/atomic_write.h"
#include "platform/error_text.h"

namespace tovrik::platform {
namespace {

// The file that a write of `path` replaces: the final target of a link.
std::optional<std::string> ResolveTarget(const std::string& path,
                                         std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *error = ErrnoFailure("resolve", path, errno);
    return std::nullopt;
  }
  std::string target(real);
  ::free(real);
  return target;
}

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// A new file beside `target` that no other writer uses, opened for writing.
// Starts private (0600) when it will take an existing file's mode, else
// 0666 less the umask.
int CreateSibling(const std::string& target, bool replacing,
                  std::string* temp_path, std::string* error) {
  static std::atomic<unsigned> counter{0};
  const std::string base = FolderOf(target) + "/." +
                           std::filesystem::path(target).filename().string() +
                           ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = base + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp_path->c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    replacing ? 0600 : 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;  // a stale file of an earlier process
  }
  *error = ErrnoFailure("create", *temp_path, errno);
  return -1;
}

// Gives the new file the owner and permission bits of the old one. A change
// of owner that the system refuses keeps the writer as owner.
bool CopyAttributes(int fd, const struct stat& old, const std::string& temp,
                    std::string* error) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    *error = ErrnoFailure("chmod", temp, errno);
    return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view content, const std::string& temp,
              std::string* error) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = ErrnoFailure("write", temp, n < 0 ? errno : EIO);
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) {
    *error = ErrnoFailure("fsync", temp, errno);
    return false;
  }
  return true;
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
bool Replace(const std::string& target, std::string_view content,
             std::string* error) {
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing &&
      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    // A read-only file stays so.
    *error = ErrnoFailure("access", target, errno);
    return false;
  }
  std::string temp;
  int fd = CreateSibling(target, replacing, &temp, error);
  if (fd < 0) return false;
  bool ok = (!replacing || CopyAttributes(fd, old, temp, error)) &&
            WriteAll(fd, content, temp, error);
  if (::close(fd) != 0 && ok) {
    *error = ErrnoFailure("close", temp, errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    *error = ErrnoFailure("rename", target, errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace

WriteFileResult WriteFileAtomically(const std::string& path,
                                    std::string_view content) noexcept {
  try {
    std::string error;
    std::optional<std::string> target = ResolveTarget(path, &error);
    if (!target || !Replace(*target, content, &error)) return {false, error};
    return {true, ""};
  } catch (const std::exception& e) {  // out of memory forming a path
    return {false, std::string("write ") + path + ": " + e.what()};
  }
}

}  // namespace tovrik::platform
