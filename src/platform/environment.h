// The process environment block. Every read and write of it in this program
// goes through these functions, which share one lock, so that a load that
// sets variables never races a lookup or the copy made for a child process.
// OverlayEnvironment works on such a copy. Thread-safe; never throws beyond
// std::bad_alloc.

#ifndef TOVRIK_PLATFORM_ENVIRONMENT_H_
#define TOVRIK_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrik::platform {

struct SetEnvResult {
  bool success = false;
  std::string error;  // empty exactly when success is true
};

// The value of the variable `name`, absent when it is not set.
std::optional<std::string> GetEnv(const std::string& name);

// Sets `name` to `value`, replacing any earlier value. Fails for names the
// system refuses (empty, holding "=" or NUL) and values holding NUL.
[[nodiscard]] SetEnvResult SetEnv(const std::string& name,
                                  const std::string& value);

// Success when SetEnv may pass `name` and `value` to the system, else the
// failure SetEnv gives for them. Pure.
[[nodiscard]] SetEnvResult CheckVariable(const std::string& name,
                                         const std::string& value);

// A copy of the whole block as "NAME=value" texts, in the system's order.
std::vector<std::string> EnvironmentSnapshot();

// Whether the "NAME=value" text `entry` sets the variable `name`, names
// compared as the system compares them: exactly on POSIX systems, without
// regard to case on Windows. Pure.
bool EntrySetsVariable(std::string_view entry, std::string_view name);

// Sets each (name, value) of `pairs`, in order, in `block` ("NAME=value"
// texts): every entry of that name (EntrySetsVariable) is dropped and
// "name=value" appended, so a later pair wins. Pure.
template <typename Pairs>
void OverlayEnvironment(std::vector<std::string>& block, const Pairs& pairs) {
  for (const auto& [name, value] : pairs) {
    std::erase_if(block, [&](const std::string& entry) {
      return EntrySetsVariable(entry, name);
    });
    block.push_back(name + "=" + value);
  }
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ENVIRONMENT_H_
