// Helpers for tests that start tovrik_test_sleeper (tests/programs/
// sleeper.cpp) as a managed program: a marker unique to the test run, to put
// in the sleeper's command line and use as its kill pattern; waiting for its
// report file and reading it; waiting for a process to end; and ending every
// process whose command line holds a marker.

#ifndef TOVRIK_TESTS_TESTING_SLEEPER_H_
#define TOVRIK_TESTS_TESTING_SLEEPER_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tovrik::test {

// The path of the built sleeper program.
std::string SleeperPath();

// A text no other process's command line holds ("tvk-<pid>-<n>-<random>").
std::string UniqueMarker();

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

// True when some process's command line matches `marker`.
bool IsRunningMatching(const std::string& marker);

// Sends SIGKILL to every process whose command line matches `marker`.
void KillMatching(const std::string& marker);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SLEEPER_H_
