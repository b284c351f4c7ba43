// Whole-file reads and the file tests the program needs. Failures come back
// as results with "<operation> <path>: <reason>" texts; nothing throws beyond
// std::bad_alloc. Thread-safe.

#ifndef TOVRIK_PLATFORM_FILES_H_
#define TOVRIK_PLATFORM_FILES_H_

#include <string>

namespace tovrik::platform {

struct [[nodiscard]] ReadFileResult {
  bool success = false;
  std::string error;    // empty exactly when success is true
  std::string content;  // the file's bytes
};

// The whole content of the file at `path`.
ReadFileResult ReadWholeFile(const std::string& path);

// True when a regular file (or a link to one) exists at `path`.
bool IsRegularFile(const std::string& path);

// True when a folder (or a link to one) exists at `path`.
bool IsDirectory(const std::string& path);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILES_H_
