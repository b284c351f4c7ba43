// Helpers for tests that start tovrik_test_sleeper (tests/programs/
// sleeper.cpp, or sleeper_win32.cpp) as a managed program: a marker unique
// to the test run, to use as its kill pattern; the sleeper that the marker
// finds on each system; waiting for its report file and reading it (POSIX
// only); waiting for a process to end; and ending every process that the
// marker finds. On Windows a marker is a process name: a copy of the
// sleeper named "<marker>.exe" stands for the program; the copies are
// removed when the test process ends.

#ifndef TOVRIK_TESTS_TESTING_SLEEPER_H_
#define TOVRIK_TESTS_TESTING_SLEEPER_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/spawn.h"

namespace tovrik::test {

// The path of the built sleeper program.
std::string SleeperPath();

// A text no other process's command line or name holds
// ("tvk-<pid>-<n>-<random>").
std::string UniqueMarker();

// A sleeper that the kill pattern `marker` finds, as a profile gives it:
// elsewhere the sleeper with the marker as its argument, on Windows a copy
// of the sleeper named after the marker with `arguments` empty.
struct SleeperProgram {
  std::string path;
  std::string arguments;
};
SleeperProgram SleeperFoundBy(const std::string& marker);

// The same, as a request to start it.
platform::SpawnRequest SleeperRequest(const std::string& marker);

// The content of the file at `path` once it exists, absent after `timeout`.
std::optional<std::string> WaitForFile(
    const std::string& path,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The values of the "<key>=<value>" lines of a sleeper report, in order.
std::vector<std::string> ReportValues(const std::string& report,
                                      const std::string& key);

// True once process `pid` is gone or a zombie; false after `timeout`.
bool WaitUntilGone(
    int pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True while process `pid` exists and is not a zombie.
bool IsAlive(int pid);

// True when some process is found by the pattern `marker`.
bool IsRunningMatching(const std::string& marker);

// Ends at once every process found by the pattern `marker` (SIGKILL).
void KillMatching(const std::string& marker);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SLEEPER_H_
