// Paths to and from the program's own text, which is UTF-8 everywhere.
// std::filesystem::path built from a narrow string reads it in the native
// narrow encoding, which on Windows is the ANSI code page, not UTF-8; every
// path made from a string, or a string made from a path, goes through
// these. Pure; thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_PLATFORM_PATH_TEXT_H_
#define TOVRIK_PLATFORM_PATH_TEXT_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrik::platform {

#ifdef _WIN32
// The path named by UTF-8 text; a malformed sequence becomes U+FFFD.
std::filesystem::path PathOf(std::string_view utf8);
// The UTF-8 text of `path`; an unpaired surrogate becomes U+FFFD.
std::string TextOf(const std::filesystem::path& path);
#else
// POSIX paths are bytes: both directions copy them unchanged.
inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(utf8);
}
inline std::string TextOf(const std::filesystem::path& path) {
  return path.native();
}
#endif

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PATH_TEXT_H_
