#include "testing/unset_env.h"

#include <stdlib.h>

#include "platform/environment.h"

namespace tovrik::test {

bool UnsetEnv(const std::string& name) {
  int rc = 0;
  platform::WhileEnvironmentUnchanged([&] { rc = ::unsetenv(name.c_str()); });
  return rc == 0;
}

}  // namespace tovrik::test
