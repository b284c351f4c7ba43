// The environment block that end-to-end tests give the programs they start:
// only what running a program needs (the search path, home and temporary
// folders, the locale, the time zone and sanitizer options). Nothing else
// of the caller's shell (proxy variables, settings keys) nor of settings
// that earlier tests loaded into this process reaches the child, so each
// child sees exactly its own env file and the variables its test passes.

#ifndef TOVRIK_TESTS_TESTING_CHILD_ENVIRONMENT_H_
#define TOVRIK_TESTS_TESTING_CHILD_ENVIRONMENT_H_

#include <string>
#include <vector>

namespace tovrik::test {

// The kept "NAME=value" entries of this process's environment, in its order.
std::vector<std::string> ScrubbedEnvironment();

// Whether a variable of that name is kept.
bool KeptForChildren(const std::string& name);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_CHILD_ENVIRONMENT_H_
