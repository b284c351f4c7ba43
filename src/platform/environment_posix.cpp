#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/environment.h"
#include "platform/error_text.h"

extern char** environ;

namespace tovrik::platform {
namespace {

std::mutex& EnvironmentMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

size_t ChildArgumentSpace() {
  // The kernel's rule; glibc's _SC_ARG_MAX gives the quarter and the floor
  // but not the cap.
  constexpr size_t kFloor = 128 * 1024, kCap = 6 * 1024 * 1024;
  const long space = ::sysconf(_SC_ARG_MAX);
  if (space <= 0) return kFloor;
  return std::clamp(static_cast<size_t>(space), kFloor, kCap);
}

std::optional<std::string> EnvironmentEntryProblem(std::string_view name,
                                                   std::string_view value) {
  if (name.find('\0') != std::string_view::npos ||
      value.find('\0') != std::string_view::npos) {
    return "it holds a NUL character";
  }
  if (name.size() + 1 + value.size() + 1 > kMaxEnvironmentEntry) {
    return "it is longer than a started program can receive (" +
           std::to_string(kMaxEnvironmentEntry) + " bytes)";
  }
  return std::nullopt;
}

std::optional<std::string> GetEnv(const std::string& name) {
  // c_str() would end at the NUL, so the lookup would find a different, shorter name.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // The copy is made before the lock is released, since a later setenv may invalidate the pointer.
  return std::string(value);
}

Status SetEnv(const std::string& name, const std::string& value) {
  Status check = CheckVariable(name, value);
  if (!check.ok()) return check;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    return Status::Error(ErrnoFailure("setenv", name, errno));
  }
  return Status::Ok();
}

bool EntrySetsVariable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) &&
         entry[name.size()] == '=';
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
