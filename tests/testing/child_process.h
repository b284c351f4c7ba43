// Runs a piece of a test in a forked child process: to see what a crash in
// the middle of an operation leaves behind, to give the child its own
// resource limits, or to drop root to "nobody" so that permission bits bind
// (root passes every permission check). The child's text comes back through
// a pipe. Call only while the test process runs a single thread.

#ifndef TOVRIK_TESTS_TESTING_CHILD_PROCESS_H_
#define TOVRIK_TESTS_TESTING_CHILD_PROCESS_H_

#include <functional>
#include <string>

namespace tovrik::test {

struct ChildResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // what `body` returned
};

struct ChildOptions {
  bool unprivileged = false;  // run as uid/gid 65534 when we are root
};

// Runs `body` in a child and waits for it; the child exits 0 after `body`.
ChildResult RunInChild(const std::function<std::string()>& body,
                       ChildOptions options = {});

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_CHILD_PROCESS_H_
