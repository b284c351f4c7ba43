// Reading the count the helper shell prints, and the real pgrep/pkill
// commands: a pattern holding shell syntax reaches the tools unchanged and
// starts nothing else, while the tools' own regular expressions still apply.

#include "supervision/kill_pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "base/text.h"
#include "platform/spawn.h"
#include "supervision/process_manager.h"
#include "testing/recording_log.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

TEST(ReadCountTest, ReadsATrimmedSignedDecimalElseZero) {
  struct Case {
    std::string_view text;
    int32_t want;
  };
  const Case kCases[] = {
      {"3\n", 3},
      {"  17 \t\r\n", 17},
      {"+5", 5},
      {"-2", -2},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"3 4", 0},
      {"3\n4\n", 0},
      {"0x10", 0},
      {"1.5", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"\xC2\xA0"
       "8\xE3\x80\x80",
       8},              // Unicode blanks
      {"\xD9\xA1", 0},  // ARABIC-INDIC DIGIT ONE is no decimal digit here
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=[" << c.text << "]");
    EXPECT_EQ(c.want, ProcessManager::ReadCount(c.text));
  }
}

// Runs the helper shells for real, but only in their fixed form: a command
// whose script is not one of the two constant scripts (because a pattern was
// pasted into it, say), or whose pattern is blank, is refused. A broken build
// then fails these tests instead of signalling arbitrary processes.
class CheckedRunner : public platform::CommandRunner {
 public:
  platform::CommandResult Run(const platform::Command& c) noexcept override {
    static const std::string kCount =
        ProcessManager::CountCommand("", platform::StderrMode::kDiscard)
            .args.at(1);
    static const std::string kKill = ProcessManager::KillCommand("").args.at(1);
    const bool fixed =
        c.program == "/bin/bash" && c.args.size() == 2 && c.args[0] == "-c" &&
        (c.args[1] == kCount || c.args[1] == kKill) && c.env.size() == 1 &&
        c.env[0].first == "TOVRIK_KILL_PATTERN" &&
        !text::IsBlank(c.env[0].second);
    if (!fixed) {
      ++refused;
      platform::CommandResult r;
      r.error = "refused";
      return r;
    }
    return real_.Run(c);
  }
  std::atomic<int> refused{0};

 private:
  platform::PosixCommandRunner real_;
};

class KillPatternTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(0, runner_.refused.load());
    test::KillMatching(marker_);
  }

  // Starts a sleeper whose command line holds `extra` after the marker.
  int StartSleeper(const std::string& extra) {
    platform::SpawnRequest request;
    request.program = test::SleeperPath();
    request.args = {marker_ + extra};
    platform::SpawnResult r = platform::SpawnDetached(request);
    EXPECT_TRUE(r.success) << r.error;
    return r.pid;
  }

  CheckedRunner runner_;
  platform::ScopedCommandRunner scope_{runner_};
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
  // Nothing failed on the way: only the "Killing ..." lines were logged.
  for (const std::string& line : log_.Entries()) {
    EXPECT_EQ(
        0u, line.rfind(
                "info|ProcessManager|Killing processes matching pattern: ", 0))
        << line;
  }
}

TEST_F(KillPatternTest, AHostileCommandLineIsMatchedAndKilledAsWritten) {
  const std::string target = dir_.Path("created");
  const std::string hostile = "'\"; touch " + target + " `x` ;";
  const int pid = StartSleeper(hostile);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(test::WaitForFile("/proc/" + std::to_string(pid) + "/cmdline"));
  // The tools' regular expressions still apply: "|" is alternation.
  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_ + "-absent|" + marker_));
  EXPECT_FALSE(ProcessManager::IsProcessRunning(marker_ + "$"));
  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_ + hostile));
  EXPECT_EQ(1, ProcessManager::KillProcessesByPattern(marker_ + hostile));
  EXPECT_TRUE(test::WaitUntilGone(pid));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(0, ProcessManager::KillProcessesByPattern(marker_));
}

}  // namespace
}  // namespace tovrik
