// Liveness and kills against the real process table: a pattern holding shell
// syntax is only a pattern (on POSIX a regular expression searched in the
// command line as written), and checks and stops that run at the same time
// never see each other.

#include "supervision/kill_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/spawn.h"
#include "supervision/process_manager.h"
#include "testing/recording_log.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

class KillPatternTest : public ::testing::Test {
 protected:
  void TearDown() override { test::KillMatching(marker_); }

  // Starts a sleeper that the marker finds.
  int StartSleeper() { return Start(test::SleeperRequest(marker_)); }

  int Start(const platform::SpawnRequest& request) {
    Result<int32_t> r = platform::SpawnDetached(request);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : 0;
  }

  // Runs `check` on `threads` threads released at once; the answers.
  template <typename T, typename F>
  static std::vector<T> AtOnce(int threads, F check) {
    std::vector<T> answers(threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        answers[i] = check();
      });
    }
    go = true;
    for (auto& t : pool) t.join();
    return answers;
  }

  std::string marker_ = test::UniqueMarker();
  test::TempDir dir_;
  test::RecordingLog log_;
};

TEST_F(KillPatternTest, ShellSyntaxInAPatternRunsNothing) {
  // Every pattern matches nothing on the machine, whatever it holds.
  const std::string target = dir_.Path("created");
  const std::string kPatterns[] = {
      "$(touch " + target + ")",
      "`touch " + target + "`",
      "x\"; touch " + target + "; echo \"",
      "x'; touch " + target + "; echo '",
      marker_ + "-none | touch " + target,  // both alternatives unique
      "x; touch " + target,
      "x && touch " + target,
      "x > " + target,
      "-f; touch " + target,  // leads with a dash, so it must not be an option
      "${IFS}$(touch${IFS}" + target + ")",
  };
  for (const std::string& pattern : kPatterns) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(ProcessManager::IsProcessRunning(pattern));
    EXPECT_EQ(0, ProcessManager::KillProcessesByPattern(pattern));
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // Nothing failed on the way: only the "Killing ..." lines were logged
  // (and, as Stop-Process reports, that none were killed).
  for (const std::string& line : log_.Entries()) {
    const bool kill_line =
        line.rfind("info|ProcessManager|Killing processes matching pattern: ",
                   0) == 0;
    const bool none_killed =
        platform::kKillReporting == platform::KillReporting::kStopProcess &&
        line.rfind("info|ProcessManager|Killed 0 processes matching pattern '",
                   0) == 0;
    EXPECT_TRUE(kill_line || none_killed) << line;
  }
}

#ifndef _WIN32  // command lines
TEST_F(KillPatternTest, AHostileCommandLineIsMatchedAndKilledAsWritten) {
  const std::string target = dir_.Path("created");
  const std::string hostile = "'\"; touch " + target + " `x` ;";
  platform::SpawnRequest request;
  request.program = test::SleeperPath();
  request.args = {marker_ + hostile};
  const int pid = Start(request);
  ASSERT_GT(pid, 0);
  // The regular expression applies: "|" is alternation.
  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_ + "-absent|" + marker_));
  EXPECT_FALSE(ProcessManager::IsProcessRunning(marker_ + "$"));
  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_ + hostile));
  EXPECT_EQ(1, ProcessManager::KillProcessesByPattern(marker_ + hostile));
  EXPECT_TRUE(test::WaitUntilGone(pid));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(0, ProcessManager::KillProcessesByPattern(marker_));
}
#endif  // _WIN32

// Given no program of the pattern, sixteen checks at once all say so: no
// check leaves anything in the process table that another one could match.
TEST_F(KillPatternTest, ConcurrentChecksOfAnAbsentProgramAllAnswerNo) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> answers = AtOnce<int>(
        16, [&] { return ProcessManager::IsProcessRunning(marker_) ? 1 : 0; });
    EXPECT_EQ(0, std::count(answers.begin(), answers.end(), 1));
  }
  EXPECT_TRUE(log_.Entries().empty());
}

// Given three programs of the pattern, eight stops at once each count only
// those three, and together they end all of them.
TEST_F(KillPatternTest, ConcurrentStopsCountOnlyRealMatches) {
  std::vector<int> pids;
  for (int i = 0; i < 3; ++i) pids.push_back(StartSleeper());
  ProcessProfile profile;
  profile.Name.Set("Kp-concurrent");
  profile.KillPattern.Set(marker_);
  const std::vector<int32_t> killed = AtOnce<int32_t>(
      8, [&] { return ProcessManager::StopProcess(profile).ProcessesKilled; });
  for (int32_t n : killed) {
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 3);
  }
  // The first stop to look saw all three.
  EXPECT_EQ(3, *std::max_element(killed.begin(), killed.end()));
  for (int pid : pids) EXPECT_TRUE(test::WaitUntilGone(pid)) << pid;
}

}  // namespace
}  // namespace tovrik
