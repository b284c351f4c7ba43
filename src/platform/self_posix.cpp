#include <limits.h>
#include <unistd.h>

#include "platform/self.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace tovrik::platform {

std::optional<std::string> ExecutablePath() {
#ifdef __APPLE__
  char buf[PATH_MAX];
  uint32_t size = sizeof(buf);
  if (_NSGetExecutablePath(buf, &size) != 0) return std::nullopt;
  char resolved[PATH_MAX];
  // When the path cannot be resolved, the unresolved one is still returned.
  if (realpath(buf, resolved) == nullptr) return std::string(buf);
  return std::string(resolved);
#else
  char buf[PATH_MAX];
  // readlink writes no terminating null, so the string below is built from the returned count.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
#endif
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof(buf)) == nullptr) return {};
  return buf;
}

const char* OperatingSystemName() {
#if defined(__linux__)
  return "Linux";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Unknown";
#endif
}

}  // namespace tovrik::platform
