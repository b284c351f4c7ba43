#include "platform/environment.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace tovrik::platform {
namespace {

using Block = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A pair replaces every entry of its own name, never one whose name merely
// starts the same, and a later pair of the same name wins.
TEST(OverlayEnvironmentTest, SetsEachPairOnTopOfTheBlock) {
  struct Case {
    const char* what;
    Block block;
    Pairs pairs;
    Block want;
  };
  const Case kCases[] = {
      {"nothing to set", {"A=1"}, {}, {"A=1"}},
      {"replaces and moves to the end",
       {"A=1", "B=2"},
       {{"A", "9"}},
       {"B=2", "A=9"}},
      {"same prefix is another name",
       {"AB=1", "A_B=2"},
       {{"A", "3"}},
       {"AB=1", "A_B=2", "A=3"}},
      {"drops duplicates", {"A=1", "B=2", "A=3"}, {{"A", ""}}, {"B=2", "A="}},
      {"later pair wins",
       {},
       {{"A", "1"}, {"B", "2"}, {"A", "3"}},
       {"B=2", "A=3"}},
      {"value holding =", {"A=x"}, {{"A", "b=c"}}, {"A=b=c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Block block = c.block;
    OverlayEnvironment(block, c.pairs);
    EXPECT_EQ(c.want, block);
  }
}

#ifndef _WIN32  // the limit is measured with posix_spawn
// posix_spawn's result for "true" started with `block` as its whole
// environment (0 when it started).
int StartWithEnvironment(std::vector<std::string> block) {
  char name[] = "/bin/true";
  char* argv[] = {name, nullptr};
  std::vector<char*> envp;
  for (std::string& entry : block) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, name, nullptr, nullptr, argv, envp.data());
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return rc;
}

// The limit is the system's own: an entry of the longest length reaches a
// started program, one byte more makes the start fail.
TEST(EnvironmentEntryProblemTest, MatchesWhatAStartedProgramCanReceive) {
  using namespace std::string_literals;
  const size_t kLongestValue = kMaxEnvironmentEntry - 1 - 2;  // "K=", NUL
  const std::string kFits(kLongestValue, 'v');
  EXPECT_EQ(std::nullopt, EnvironmentEntryProblem("K", kFits));
  EXPECT_EQ(0, StartWithEnvironment({"K=" + kFits}));
  const std::string kTooLong =
      "it is longer than a started program can receive (131072 bytes)";
  EXPECT_EQ(kTooLong, EnvironmentEntryProblem("K", kFits + "v"));
  EXPECT_EQ(kTooLong, EnvironmentEntryProblem("KK", kFits));
  EXPECT_EQ(E2BIG, StartWithEnvironment({"K=" + kFits + "v"}));
  const std::string kNul = "it holds a NUL character";
  EXPECT_EQ(kNul, EnvironmentEntryProblem("K", "a\0b"s));
  EXPECT_EQ(kNul, EnvironmentEntryProblem("K\0"s, "ab"));
  EXPECT_EQ(std::nullopt, EnvironmentEntryProblem("K", ""));
}
#endif  // _WIN32

}  // namespace
}  // namespace tovrik::platform
