// The process environment block. Every read and write of it in this program
// goes through these functions, which share one lock, so that a load that
// sets variables never races a lookup or the copy made for a child process.
// Thread-safe; never throws beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_ENVIRONMENT_H_
#define TOVRIK_PLATFORM_ENVIRONMENT_H_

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

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_ENVIRONMENT_H_
