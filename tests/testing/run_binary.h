// Runs the built tovrik binary (or any program) as a child process for
// end-to-end tests: given arguments, working folder, extra environment and
// standard input; captures standard output and error together and the exit
// code, and kills the child when it overruns its time limit.

#ifndef TOVRIK_TESTS_TESTING_RUN_BINARY_H_
#define TOVRIK_TESTS_TESTING_RUN_BINARY_H_

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "testing/text_lines.h"  // IWYU pragma: export

namespace tovrik::test {

struct RunOptions {
  std::string program = TOVRIK_BINARY;
  std::vector<std::string> args;
  std::string cwd;  // empty: the test's own folder
  // Added to the scrubbed block of child_environment.h.
  std::map<std::string, std::string> env;
  std::vector<std::string> unset_env;  // removed from it
  std::string stdin_text;              // fed, then closed
  std::chrono::milliseconds timeout{60000};
};

struct RunResult {
  int exit_code = -1;  // -1 when killed or not started
  bool timed_out = false;
  std::string output;  // standard output and error, interleaved
};

RunResult RunProgram(const RunOptions& options);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_RUN_BINARY_H_
