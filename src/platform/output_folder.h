// Creates folders and files below one root folder without ever following a
// link below it: every step is taken from an open folder descriptor
// (mkdirat/openat with O_NOFOLLOW), so a link on the way, already in the
// tree or appearing there, makes the operation fail instead of redirecting
// it, and a link at a file's own place is replaced by the file.
// The root itself, and the path above it, are the caller's choice and are
// followed; the root and its parents are created at the first operation.
// Callers pass the path below the root as plain segments (no "", "." or
// ".."; checking them is the caller's job). Nothing throws beyond
// std::bad_alloc; failures carry "<operation> <path>: <reason>" texts.
// An OutputFolder and its OutputFiles belong to one thread.

#ifndef TOVRIK_PLATFORM_OUTPUT_FOLDER_H_
#define TOVRIK_PLATFORM_OUTPUT_FOLDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovrik::platform {

// A regular file open for writing; closed by Close or when destroyed.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Writes all of `data`; false with *error set on failure.
  bool Write(const void* data, size_t len, std::string* error);
  // Closes the file; false with *error set when the close reports an error.
  bool Close(std::string* error);

 private:
  int fd_ = -1;
  std::string path_;
};

struct [[nodiscard]] FolderStatus {
  bool success = false;
  std::string error;  // empty exactly when success is true
};

struct [[nodiscard]] CreateFileResult {
  bool success = false;
  std::string error;  // empty exactly when success is true
  OutputFile file;
};

class OutputFolder {
 public:
  explicit OutputFolder(std::string root) : root_(std::move(root)) {}
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Creates the folders root/segments[0]/... that are missing.
  FolderStatus MakeFolders(const std::vector<std::string>& segments);

  // Creates, or truncates, the regular file root/segments..., creating the
  // folders on the way; a link at the file's place is removed first. `mode`
  // (permission bits only) is applied when given; otherwise a new file gets
  // 0666 less the umask and an existing one keeps its permissions. REQUIRES:
  // segments is not empty.
  CreateFileResult CreateFile(const std::vector<std::string>& segments,
                              std::optional<uint32_t> mode);

 private:
  // The descriptor of root/segments[0..count), created when missing; owned
  // by the cache and valid until the next call.
  bool OpenFolder(const std::vector<std::string>& segments, size_t count,
                  int* fd, std::string* error);
  bool OpenRoot(std::string* error);
  std::string Describe(const std::vector<std::string>& segments,
                       size_t count) const;

  const std::string root_;
  int root_fd_ = -1;                              // -1 until opened
  std::unordered_map<std::string, int> folders_;  // keys "a/b"
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_OUTPUT_FOLDER_H_
