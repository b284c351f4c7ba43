// ProcessManager against a fake command runner (the exact liveness and kill
// commands, their results and log lines, the registry effects of a stop)
// and against the real platform for starts (failure texts, registration,
// process name).

#include "supervision/process_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "supervision/process_state_manager.h"
#include "testing/fake_command_runner.h"
#include "testing/recording_log.h"
#include "testing/scoped_registry.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using platform::CommandResult;
using platform::StderrMode;
using test::FakeCommandRunner;

std::string Describe(const platform::Command& c) {
  std::string s = c.program;
  for (const auto& a : c.args) s += " [" + a + "]";
  for (const auto& [k, v] : c.env) s += " env " + k + "=" + v;
  s += c.stderr_mode == StderrMode::kDiscard   ? " stderr:discard"
       : c.stderr_mode == StderrMode::kInherit ? " stderr:inherit"
                                               : " stderr:capture";
  return s;
}

// The count script, word for word: the pattern is named only through the
// variable, and the shell's ancestors are left out of the count.
constexpr char kCountScript[] = R"sh(own=" "; p=$$
while [ "$p" -gt 0 ] && read -r s < "/proc/$p/stat"; do
  own+="$p "; s=${s##*) }; s=${s#* }; p=${s%% *}
done 2>/dev/null
n=0
for q in $(pgrep -f -- "$TOVRIK_KILL_PATTERN"); do
  [[ $own == *" $q "* ]] || n=$((n+1))
done
echo $n)sh";

std::string CountCommand(const std::string& pattern, const char* mode) {
  return std::string("/bin/bash [-c] [") + kCountScript +
         "] env TOVRIK_KILL_PATTERN=" + pattern + " stderr:" + mode;
}

std::string KillCommand(const std::string& pattern) {
  return "/bin/bash [-c] [pkill -f --ignore-ancestors -- "
         "\"$TOVRIK_KILL_PATTERN\"] "
         "env TOVRIK_KILL_PATTERN=" +
         pattern + " stderr:discard";
}

class ProcessManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("Pm-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    profile_.Name.Set(name_);
    profile_.KillPattern.Set("the-pattern");
  }
  std::vector<std::string> Ran() const {
    std::vector<std::string> out;
    for (const auto& c : runner_.commands()) out.push_back(Describe(c));
    return out;
  }
  std::vector<std::string> ManagerLog() const {
    return log_.Entries("ProcessManager");
  }

  FakeCommandRunner runner_;
  test::RecordingLog log_;
  test::ScopedRegistry registry_;
  ProcessProfile profile_;
  std::string name_;
};

TEST_F(ProcessManagerTest, LivenessRunsTheCountCommandOnlyForAPattern) {
  EXPECT_FALSE(ProcessManager::IsProcessRunning(std::nullopt));
  EXPECT_FALSE(ProcessManager::IsProcessRunning(""));
  EXPECT_TRUE(runner_.commands().empty());

  struct Case {
    std::string output;
    bool want;
  };
  const Case kCases[] = {{"1\n", true}, {"  12 \n", true}, {"0\n", false},
                         {"", false},   {"junk", false},   {"-1", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.output);
    runner_.Answer(FakeCommandRunner::Exited(1, c.output));  // exit code unread
    EXPECT_EQ(c.want, ProcessManager::IsProcessRunning(" "));
  }
  ASSERT_EQ(std::size(kCases), runner_.commands().size());
  EXPECT_EQ(CountCommand(" ", "discard"), Ran().front());
  EXPECT_TRUE(ManagerLog().empty());
}

TEST_F(ProcessManagerTest, LivenessCommandThatCannotRunIsLoggedAndFalse) {
  runner_.Answer(FakeCommandRunner::NotStarted("start /bin/bash: boom"));
  EXPECT_FALSE(ProcessManager::IsProcessRunning("p'x"));
  EXPECT_EQ((std::vector<std::string>{
                "fail|ProcessManager|Failed to check process by pattern 'p'x'|"
                "start /bin/bash: boom"}),
            ManagerLog());
}

TEST_F(ProcessManagerTest, StopWithoutKillPatternRunsNothingAndKeepsTheEntry) {
  ProcessStateManager::RegisterProcess(name_, 42, std::nullopt);
  for (std::optional<std::string> pattern :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    profile_.KillPattern.Set(pattern);
    ProcessStopResult r = ProcessManager::StopProcess(profile_);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(0, r.ProcessesKilled);
    EXPECT_EQ(name_, r.ProfileName);
    EXPECT_EQ("KillPattern is required for process management", r.Error);
  }
  EXPECT_TRUE(runner_.commands().empty());
  EXPECT_NE(nullptr, ProcessStateManager::GetProcessInfo(name_));
  EXPECT_TRUE(ManagerLog().empty());
}

TEST_F(ProcessManagerTest, StopThatFindsNothingRunsNoPkillAndStillUnregisters) {
  ProcessStateManager::RegisterProcess(name_, 42, "the-pattern");
  log_.Clear();
  runner_.Answer(FakeCommandRunner::Exited(0, "0\n"));
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(0, r.ProcessesKilled);
  EXPECT_EQ(name_, r.ProfileName);
  EXPECT_EQ("No processes found matching pattern 'the-pattern'", r.Error);
  EXPECT_EQ((std::vector<std::string>{CountCommand("the-pattern", "inherit")}),
            Ran());
  EXPECT_EQ(nullptr, ProcessStateManager::GetProcessInfo(name_));
  EXPECT_EQ((std::vector<std::string>{"info|ProcessManager|Killing processes "
                                      "matching pattern: the-pattern"}),
            ManagerLog());
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessStateManager|Unregistered process '" + name_ +
                "' with PID 42"}),
            log_.Entries("ProcessStateManager"));
}

TEST_F(ProcessManagerTest, StopKillsWhatTheCountFound) {
  runner_.Answer(FakeCommandRunner::Exited(0, "3\n"));
  runner_.Answer(FakeCommandRunner::Exited(0, ""));
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_TRUE(r.Success);
  EXPECT_EQ(3, r.ProcessesKilled);
  EXPECT_EQ(std::nullopt, r.Error);
  EXPECT_EQ((std::vector<std::string>{CountCommand("the-pattern", "inherit"),
                                      KillCommand("the-pattern")}),
            Ran());
  EXPECT_EQ(
      (std::vector<std::string>{
          "info|ProcessManager|Killing processes matching pattern: the-pattern",
          "info|ProcessManager|Killed 3 processes matching pattern "
          "'the-pattern'"}),
      ManagerLog());
}

TEST_F(ProcessManagerTest, KillGivesZeroWhenPkillFailsOrACommandCannotRun) {
  struct Case {
    std::vector<CommandResult> answers;
    std::vector<std::string> want_log_tail;  // after "Killing processes ..."
  };
  const Case kCases[] = {
      {{FakeCommandRunner::Exited(0, "2\n"), FakeCommandRunner::Exited(1, "")},
       {}},
      {{FakeCommandRunner::Exited(0, "2\n"),
        FakeCommandRunner::NotStarted("no pkill")},
       {"fail|ProcessManager|Failed to kill processes by pattern 'p'|no "
        "pkill"}},
      {{FakeCommandRunner::NotStarted("no bash")},
       {"fail|ProcessManager|Failed to kill processes by pattern 'p'|no bash"}},
      {{FakeCommandRunner::Exited(0, "many\n")}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answers.front().output + c.answers.front().error);
    log_.Clear();
    for (const auto& a : c.answers) runner_.Answer(a);
    EXPECT_EQ(0, ProcessManager::KillProcessesByPattern("p"));
    std::vector<std::string> want{
        "info|ProcessManager|Killing processes matching pattern: p"};
    want.insert(want.end(), c.want_log_tail.begin(), c.want_log_tail.end());
    EXPECT_EQ(want, ManagerLog());
  }
  // The same through a stop: the entry goes, and the result reads "nothing
  // found".
  ProcessStateManager::RegisterProcess(name_, 7, "the-pattern");
  runner_.Answer(FakeCommandRunner::NotStarted("no bash"));
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_EQ("No processes found matching pattern 'the-pattern'", r.Error);
  EXPECT_EQ(nullptr, ProcessStateManager::GetProcessInfo(name_));
}

class StartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("Sp-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    profile_.Name.Set(name_);
    profile_.KillPattern.Set(marker_);
  }
  void TearDown() override { test::KillMatching(marker_); }

  void ExpectFailed(const ProcessStartResult& r, const std::string& error) {
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(0, r.ProcessId);
    EXPECT_EQ(std::nullopt, r.ProcessName);
    EXPECT_EQ(name_, r.ProfileName);
    EXPECT_EQ(error, r.Error);
    EXPECT_EQ(nullptr, ProcessStateManager::GetProcessInfo(name_));
  }

  std::string marker_ = test::UniqueMarker();
  test::TempDir dir_;
  test::RecordingLog log_;
  ProcessProfile profile_;
  std::string name_;
};

TEST_F(StartProcessTest, MissingOrFolderPathIsNotFound) {
  for (const std::string& path :
       {dir_.Path("missing"), dir_.Path(), std::string()}) {
    SCOPED_TRACE(path);
    profile_.Path.Set(path);
    ExpectFailed(ProcessManager::StartProcess(profile_),
                 "Executable not found: " + path);
  }
}

TEST_F(StartProcessTest, FileThatCannotRunGivesTheSystemsReason) {
  const std::string path = dir_.Write("plain.txt", "not a program\n");
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  profile_.Path.Set(path);
  ExpectFailed(
      ProcessManager::StartProcess(profile_),
      "start '" + path + "' in '" + dir_.Path() + "': Permission denied");
}

TEST_F(StartProcessTest, StartRegistersAndNamesTheProcess) {
  profile_.Path.Set(test::SleeperPath());
  profile_.Arguments.Set(marker_);
  ProcessStartResult r = ProcessManager::StartProcess(profile_);
  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  EXPECT_GT(r.ProcessId, 0);
  EXPECT_EQ("tovrik_test_sle", r.ProcessName);  // the system keeps 15 bytes
  EXPECT_EQ(name_, r.ProfileName);
  EXPECT_EQ(std::nullopt, r.Error);
  std::shared_ptr<ProcessState> entry =
      ProcessStateManager::GetProcessInfo(name_);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(r.ProcessId, entry->ProcessId.Get());
  EXPECT_EQ(marker_, entry->KillPattern.Get());
  EXPECT_TRUE(test::IsAlive(r.ProcessId));
  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_));

  ProcessStopResult stop = ProcessManager::StopProcess(profile_);
  EXPECT_EQ(1, stop.ProcessesKilled);
  EXPECT_TRUE(test::WaitUntilGone(r.ProcessId));
  EXPECT_FALSE(ProcessManager::IsProcessRunning(marker_));
}

}  // namespace
}  // namespace tovrik
