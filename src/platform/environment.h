// The process environment block. Every read and write of it in this program
// goes through these functions, which share one lock, so that a load that
// sets variables never races a lookup or the copy made for a child process.
// OverlayEnvironment works on such a copy. Thread-safe; never throws beyond
// std::bad_alloc.

#ifndef TOVRIK_PLATFORM_ENVIRONMENT_H_
#define TOVRIK_PLATFORM_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>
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

// A copy of the whole block as "NAME=value" texts, in the system's order.
std::vector<std::string> EnvironmentSnapshot();

// Calls `read` while no thread of this program changes the environment, for
// library calls that read it on their own (newlocale with "", say). `read`
// must not call the functions above.
void WhileEnvironmentUnchanged(const std::function<void()>& read);

// Sets each (name, value) of `pairs`, in order, in `block` ("NAME=value"
// texts): every entry of that name is dropped and "name=value" appended, so
// a later pair wins. Pure.
template <typename Pairs>
void OverlayEnvironment(std::vector<std::string>& block, const Pairs& pairs) {
  for (const auto& [name, value] : pairs) {
    const std::string prefix = name + "=";
    std::erase_if(block, [&](const std::string& entry) {
      return entry.starts_with(prefix);
    });
    block.push_back(prefix + value);
  }
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ENVIRONMENT_H_
