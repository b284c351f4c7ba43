// The Windows form: the programs sit beside the test executable.

#include "platform/path_text.h"
#include "platform/self.h"
#include "testing/test_program.h"

namespace tovrik::test {

std::string TestProgramPath(const std::string& name) {
  const std::string self = platform::ExecutablePath().value_or("");
  return platform::TextOf(platform::PathOf(self).parent_path() /
                          platform::PathOf("tovrik_test_" + name + ".exe"));
}

}  // namespace tovrik::test
