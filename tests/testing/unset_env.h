// Removes a variable from the process environment block, the block that
// platform/environment.h reads and children copy, for tests that must leave
// a variable unset (the platform layer itself never unsets one). Takes the
// environment lock. Never throws beyond std::bad_alloc.

#ifndef TOVRIK_TESTS_TESTING_UNSET_ENV_H_
#define TOVRIK_TESTS_TESTING_UNSET_ENV_H_

#include <string>

namespace tovrik::test {

// True when `name` is not set afterwards (also when it was not set before);
// false when the system refused the name.
bool UnsetEnv(const std::string& name);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_UNSET_ENV_H_
