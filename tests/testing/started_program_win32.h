// Windows programs that a test starts and waits for: a system program
// (cmd.exe) or this test executable itself, run again with a filter so
// that one test body acts as another process. For the Windows build only;
// keeps <windows.h> out of the tests that use it.

#ifndef TOVRIK_TESTS_TESTING_STARTED_PROGRAM_WIN32_H_
#define TOVRIK_TESTS_TESTING_STARTED_PROGRAM_WIN32_H_

#include <cstdint>
#include <string>

namespace tovrik::test {

class StartedProgram {
 public:
  // Starts `command_line` (UTF-8, the program's quoted path first) with
  // this process's environment; started() is false when it could not be.
  explicit StartedProgram(const std::string& command_line);
  ~StartedProgram();  // ends the program when it still runs
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return process_ != 0; }
  uint32_t id() const { return id_; }

  // Its exit code once it ends within `ms` milliseconds, else -1.
  int Wait(uint32_t ms);

 private:
  intptr_t process_ = 0;  // the process handle, 0 when none
  uint32_t id_ = 0;
};

// `"<system folder>\cmd.exe" /c <command>`.
std::string CmdLine(const std::string& command);

// This test executable, quoted, run with `--gtest_filter=<test>`.
std::string SelfLine(const std::string& test);

// The id of a process that has ended and whose handles are all closed.
uint32_t EndedProcessId();

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_STARTED_PROGRAM_WIN32_H_
