// Where the built test programs are (tests/programs/<name>.cpp, or
// <name>_win32.cpp in the Windows build): tovrik_test_<name> in the test
// program folder, or tovrik_test_<name>.exe beside the Windows test
// executable.

#ifndef TOVRIK_TESTS_TESTING_TEST_PROGRAM_H_
#define TOVRIK_TESTS_TESTING_TEST_PROGRAM_H_

#include <string>

namespace tovrik::test {

// The full path of the test program `name` ("probe", say).
std::string TestProgramPath(const std::string& name);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_TEST_PROGRAM_H_
