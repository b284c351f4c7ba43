// The parts of environment.h that are the same on every system.

#include "platform/environment.h"

namespace tovrik::platform {

SetEnvResult CheckVariable(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {false, "invalid environment variable name '" + name + "'"};
  }
  if (value.find('\0') != std::string::npos) {
    return {false, "environment variable '" + name + "' holds a NUL character"};
  }
  return {true, ""};
}

}  // namespace tovrik::platform
