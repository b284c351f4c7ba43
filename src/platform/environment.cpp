// The parts of environment.h that are the same on every system.

#include "platform/environment.h"

namespace tovrik::platform {

Status CheckVariable(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return Status::Error("invalid environment variable name '" + name + "'");
  }
  if (value.find('\0') != std::string::npos) {
    return Status::Error("environment variable '" + name +
                         "' holds a NUL character");
  }
  return Status::Ok();
}

}  // namespace tovrik::platform
