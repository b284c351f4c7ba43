// Creates folders and files below one root folder without ever following a
// link below it: every step is taken from an open folder handle (mkdirat/
// openat with O_NOFOLLOW on POSIX systems; on Windows relative opens that
// take a reparse point itself, a symlink or junction, never its target), so
// a link on the way, already in the tree or appearing there, makes the
// operation fail instead of redirecting it, and a link at a file's own
// place is replaced by the file (the link itself is removed, never what it
// points at).
// The root itself, and the path above it, are the caller's choice and are
// followed; the root and its parents are created at the first operation.
// Callers pass the path below the root as plain segments (no "", "." or
// ".."; checking them is the caller's job) in UTF-8. A path the system could
// not be handed whole (root/segments... longer than PATH_MAX allows, or on
// Windows than a "\\?\" path may be) is refused before anything of it is
// made, so that whatever is created stays reachable by its name. Open
// handles and memory stay bounded whatever the depth: only the first levels
// of the folder used last are kept open, deeper levels are walked with two
// handles at a time. Nothing throws beyond std::bad_alloc; failures carry
// "<operation> <path>: <reason>" texts. An OutputFolder and its OutputFiles
// belong to one thread.

#ifndef TOVRIK_PLATFORM_OUTPUT_FOLDER_H_
#define TOVRIK_PLATFORM_OUTPUT_FOLDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace tovrik::platform {

// A regular file open for writing; closed by Close or when destroyed.
class OutputFile {
 public:
  OutputFile() = default;
  // Takes ownership of the open handle `fd` (a descriptor, or on Windows a
  // HANDLE) of the file at `path`.
  OutputFile(intptr_t fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Writes all of `data`; fails with "write <path>: <reason>".
  Status Write(const void* data, size_t len);
  // Closes the file; fails with "close <path>: <reason>" when the close
  // reports an error.
  Status Close();

 private:
  intptr_t fd_ = -1;  // -1 when closed
  std::string path_;
};

class OutputFolder {
 public:
  explicit OutputFolder(std::string root) : root_(std::move(root)) {}
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Folder levels below the root whose descriptors stay open between calls.
  static constexpr size_t kKeptLevels = 16;

  // Creates the folders root/segments[0]/... that are missing.
  Status MakeFolders(const std::vector<std::string>& segments);

  // Creates, or truncates, the regular file root/segments..., creating the
  // folders on the way; a link at the file's place is removed first. `mode`
  // (permission bits only) is applied when given; otherwise a new file gets
  // 0666 less the umask and an existing one keeps its permissions. Windows
  // has no such bits: `mode` is ignored there. The file is open for writing
  // on success. REQUIRES: segments is not empty.
  Result<OutputFile> CreateRegularFile(const std::vector<std::string>& segments,
                                       std::optional<uint32_t> mode);

 private:
  // The handle of root/segments[0..count), created when missing; owned by
  // this object and valid until the next call.
  Result<intptr_t> OpenFolder(const std::vector<std::string>& segments,
                              size_t count);
  Status OpenRoot();
  // Levels of path_ shared with segments[0..count) whose descriptor is at
  // hand; path_ is cut back to them.
  size_t ReusableLevels(const std::vector<std::string>& segments, size_t count);
  // The handle of root/path_[0..level), level 0 being the root.
  // REQUIRES: level <= kept_.size(), or level == path_.size().
  intptr_t FolderAt(size_t level) const;
  // Makes `fd`, the folder `name` below path_, the new end of path_.
  void Descend(const std::string& name, intptr_t fd);
  // Closes what lies below root/path_[0..level). REQUIRES: level <=
  // kept_.size().
  void CutBack(size_t level);
  std::string Describe(const std::vector<std::string>& segments,
                       size_t count) const;
  // Success when root/segments fits in a path name, else why not, for `op`.
  Status CheckLength(const char* op,
                     const std::vector<std::string>& segments) const;

  const std::string root_;
  intptr_t root_fd_ = -1;  // -1 until opened
  // The folder opened last, as segments below the root.
  std::vector<std::string> path_;
  // kept_[i] is open on root/path_[0..i]; at most kKeptLevels entries.
  std::vector<intptr_t> kept_;
  // Open on root/path_ when path_ is deeper than kKeptLevels, else -1.
  intptr_t deep_fd_ = -1;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_OUTPUT_FOLDER_H_
