#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/error_text.h"

extern char** environ;

namespace tovrik::platform {
namespace {

std::mutex& EnvironmentMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

SetEnvResult SetEnv(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {false, "invalid environment variable name '" + name + "'"};
  }
  if (value.find('\0') != std::string::npos) {
    return {false, "environment variable '" + name + "' holds a NUL character"};
  }
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    return {false, "setenv " + name + ": " + ErrnoText(errno)};
  }
  return {true, ""};
}

std::vector<std::string> EnvironmentSnapshot() {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  std::vector<std::string> block;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    block.emplace_back(*e);
  }
  return block;
}

void WhileEnvironmentUnchanged(const std::function<void()>& read) {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  read();
}

}  // namespace tovrik::platform
