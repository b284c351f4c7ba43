/*
 * Tells the process about itself. The paths are asked of the system at each call, while the
 * command line is copied by SetCommandLine into a static vector behind a mutex. InvokedProgram
 * copies the first word out while holding that lock, so its result stays valid whatever happens to
 * the vector later.
 */
#include "platform/self.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace tovrik::platform {
namespace {

std::mutex& CommandLineMutex() {
  static std::mutex mu;
  return mu;
}
std::vector<std::string>& CommandLine() {  // guarded by CommandLineMutex()
  static std::vector<std::string> words;
  return words;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  CommandLine().assign(argv, argv + argc);
}

std::optional<std::string> InvokedProgram() {
  std::lock_guard<std::mutex> lock(CommandLineMutex());
  if (CommandLine().empty()) return std::nullopt;
  return CommandLine().front();
}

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
#if defined(_WIN32)
  return "Windows";
#elif defined(__linux__)
  return "Linux";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Unknown";
#endif
}

}  // namespace tovrik::platform
