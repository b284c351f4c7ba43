#include "testing/test_program.h"

namespace tovrik::test {

std::string TestProgramPath(const std::string& name) {
  return std::string(TOVRIK_TEST_PROGRAM_DIR) + "/tovrik_test_" + name;
}

}  // namespace tovrik::test
