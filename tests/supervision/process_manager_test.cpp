// ProcessManager against a fake process table (liveness and kill results,
// their log lines, the registry effects of a stop) and against the real
// platform for starts (failure texts, registration, process name). A fake
// table row reads as each system's table writes it: elsewhere a command line
// that a pattern (a regular expression) is searched in, on Windows a process
// name that a name pattern matches whole, letter case aside.

#include "supervision/process_manager.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "supervision/process_state_manager.h"
#include "testing/fake_process_table.h"
#include "testing/recording_log.h"
#include "testing/scoped_registry.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using test::FakeProcessControl;

// The log lines of a kill by `pattern` that stopped `killed` processes; a
// pkill that ends nothing logs no count.
std::vector<std::string> KillLog(const std::string& pattern, int killed) {
  std::vector<std::string> lines{
      "info|ProcessManager|Killing processes matching pattern: " + pattern};
  if (killed > 0 ||
      platform::kKillReporting == platform::KillReporting::kStopProcess) {
    lines.push_back("info|ProcessManager|Killed " + std::to_string(killed) +
                    " processes matching pattern '" + pattern + "'");
  }
  return lines;
}

class ProcessManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("Pm-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    profile_.Name.Set(name_);
    profile_.KillPattern.Set("the-pattern");
  }
  std::vector<std::string> ManagerLog() const {
    return log_.Entries("ProcessManager");
  }

  FakeProcessControl table_;
  test::RecordingLog log_;
  test::ScopedRegistry registry_;
  ProcessProfile profile_;
  std::string name_;
};

TEST_F(ProcessManagerTest, LivenessReadsTheTableOnlyForAPattern) {
  EXPECT_FALSE(ProcessManager::IsProcessRunning(std::nullopt));
  EXPECT_FALSE(ProcessManager::IsProcessRunning(""));
  EXPECT_EQ(0, table_.reads());

  struct Case {
    std::string pattern;
    bool want;
  };
#ifdef _WIN32
  table_.Add(10, "the-pattern");
  table_.Add(11, "[kworker]");
  const Case kCases[] = {
      {"the-pattern", true},   {"THE-Pattern", true},
      {"*pattern", true},      {"the", false},
      {"the-patter?", true},   {"`[kworker`]", true},
      {"[a-z]worker]", false}, {"absent", false},
      {"[kworker", false},  // unclosed set
  };
#else
  table_.Add(10, "/usr/bin/app --serve the-pattern");
  table_.Add(11, "[kworker/0:1]");
  const Case kCases[] = {
      {"the-pattern", true}, {"^/usr/bin/app", true},
      {"pattern$", true},    {"^the", false},
      {" ", true},           {"^\\[kworker", true},
      {"absent", false},     {"(", false},  // refused by regcomp
  };
#endif
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.want, ProcessManager::IsProcessRunning(c.pattern));
  }
  // Every check reads the table afresh.
  EXPECT_EQ(static_cast<int>(std::size(kCases)), table_.reads());
  EXPECT_TRUE(table_.terminated().empty());
  EXPECT_TRUE(ManagerLog().empty());
}

TEST_F(ProcessManagerTest, LivenessWhoseTableCannotBeReadIsLoggedAndFalse) {
  table_.Add(10, "p'x");
  table_.FailReads("open /proc: No such file or directory");
  EXPECT_FALSE(ProcessManager::IsProcessRunning("p'x"));
  EXPECT_EQ((std::vector<std::string>{
                "fail|ProcessManager|Failed to check process by pattern 'p'x'|"
                "open /proc: No such file or directory"}),
            ManagerLog());
}

TEST_F(ProcessManagerTest, StopWithoutKillPatternReadsNothingAndKeepsTheEntry) {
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
  EXPECT_EQ(0, table_.reads());
  EXPECT_NE(nullptr, ProcessStateManager::GetProcessInfo(name_));
  EXPECT_TRUE(ManagerLog().empty());
}

TEST_F(ProcessManagerTest, StopThatFindsNothingSignalsNothingAndUnregisters) {
  table_.Add(10, "another-program");
  ProcessStateManager::RegisterProcess(name_, 42, "the-pattern");
  log_.Clear();
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(0, r.ProcessesKilled);
  EXPECT_EQ(name_, r.ProfileName);
  EXPECT_EQ("No processes found matching pattern 'the-pattern'", r.Error);
  EXPECT_EQ(1, table_.reads());
  EXPECT_TRUE(table_.terminated().empty());
  EXPECT_EQ(nullptr, ProcessStateManager::GetProcessInfo(name_));
  EXPECT_EQ(KillLog("the-pattern", 0), ManagerLog());
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessStateManager|Unregistered process '" + name_ +
                "' with PID 42"}),
            log_.Entries("ProcessStateManager"));
}

TEST_F(ProcessManagerTest, StopEndsEveryMatchOfOneRead) {
#ifdef _WIN32
  const char* kRows[] = {"the-pattern", "unrelated", "THE-PATTERN",
                         "The-Pattern"};
#else
  const char* kRows[] = {"app the-pattern 1", "unrelated", "app the-pattern 2",
                         "app the-pattern 3"};
#endif
  for (int32_t pid = 10; const char* row : kRows) table_.Add(pid++, row);
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_TRUE(r.Success);
  EXPECT_EQ(3, r.ProcessesKilled);
  EXPECT_EQ(std::nullopt, r.Error);
  EXPECT_EQ(1, table_.reads());
  EXPECT_EQ((std::vector<int32_t>{10, 12, 13}), table_.terminated());
  EXPECT_EQ(KillLog("the-pattern", 3), ManagerLog());
}

#ifndef _WIN32  // kill_reports_test.cpp has how Stop-Process reports
// As pkill: the count of matches when at least one was signalled, 0 when
// none could be.
TEST_F(ProcessManagerTest, KillCountsMatchesOnlyWhenOneWasSignalled) {
  struct Case {
    std::vector<int32_t> refused;
    int32_t want;
  };
  const Case kCases[] = {{{}, 2}, {{20}, 2}, {{21}, 2}, {{20, 21}, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "refused " << c.refused.size());
    FakeProcessControl table;
    table.Add(20, "p one");
    table.Add(21, "p two");
    for (int32_t pid : c.refused) table.Refuse(pid);
    log_.Clear();
    EXPECT_EQ(c.want, ProcessManager::KillProcessesByPattern("p"));
    EXPECT_EQ((std::vector<int32_t>{20, 21}), table.terminated());
    std::vector<std::string> want{
        "info|ProcessManager|Killing processes matching pattern: p"};
    if (c.want > 0) {
      want.push_back(
          "info|ProcessManager|Killed 2 processes matching pattern 'p'");
    }
    EXPECT_EQ(want, ManagerLog());
  }
}
#endif  // _WIN32

TEST_F(ProcessManagerTest, KillWhoseTableCannotBeReadIsLoggedAndZero) {
  table_.Add(10, "p");
  table_.FailReads("open /proc: Permission denied");
  EXPECT_EQ(0, ProcessManager::KillProcessesByPattern("p"));
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessManager|Killing processes matching pattern: p",
                "fail|ProcessManager|Failed to kill processes by pattern 'p'|"
                "open /proc: Permission denied"}),
            ManagerLog());
  // The same through a stop: the entry goes, and the result reads "nothing
  // found".
  ProcessStateManager::RegisterProcess(name_, 7, "the-pattern");
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_EQ("No processes found matching pattern 'the-pattern'", r.Error);
  EXPECT_EQ(nullptr, ProcessStateManager::GetProcessInfo(name_));
  EXPECT_TRUE(table_.terminated().empty());
}

// These tests start real programs, with no fake runner in between. The unique marker serves as the
// kill pattern, so stopping and cleaning up match only what the test itself started, even when an
// assertion ends it early.
class StartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = std::string("Sp-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    profile_.Name.Set(name_);
    profile_.KillPattern.Set(marker_);
  }
  void TearDown() override { test::KillMatching(marker_); }

  // What a failed start must leave behind: no PID, no process name and no registry entry, while
  // the profile's name is still filled in for the caller.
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

#ifndef _WIN32  // file modes
TEST_F(StartProcessTest, FileThatCannotRunGivesTheSystemsReason) {
  const std::string path = dir_.Write("plain.txt", "not a program\n");
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  profile_.Path.Set(path);
  ExpectFailed(
      ProcessManager::StartProcess(profile_),
      "start '" + path + "' in '" + dir_.Path() + "': Permission denied");
}
#endif  // _WIN32

TEST_F(StartProcessTest, StartRegistersAndNamesTheProcess) {
  const test::SleeperProgram sleeper = test::SleeperFoundBy(marker_);
  profile_.Path.Set(sleeper.path);
  profile_.Arguments.Set(sleeper.arguments);
  ProcessStartResult r = ProcessManager::StartProcess(profile_);
  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  EXPECT_GT(r.ProcessId, 0);
#ifdef _WIN32
  EXPECT_EQ(marker_, r.ProcessName);  // the image name without ".exe"
#else
  EXPECT_EQ("tovrik_test_sle", r.ProcessName);  // the system keeps 15 bytes
#endif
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
