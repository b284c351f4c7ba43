// The recorded command line of self.h: the same on every system.

#include "platform/self.h"

#include <mutex>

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

}  // namespace tovrik::platform
