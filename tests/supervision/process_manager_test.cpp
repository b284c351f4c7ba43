// ProcessManager against a fake process table (liveness and kill results,
// their log lines, the registry effects of a stop) and against the real
// platform for starts (failure texts, registration, process name).

#include "supervision/process_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "supervision/process_state_manager.h"
#include "testing/fake_process_table.h"
#include "testing/recording_log.h"
#include "testing/scoped_registry.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using test::FakeProcessControl;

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

  table_.Add(10, "/usr/bin/app --serve the-pattern");
  table_.Add(11, "[kworker/0:1]");
  struct Case {
    std::string pattern;
    bool want;
  };
  const Case kCases[] = {
      {"the-pattern", true}, {"^/usr/bin/app", true},
      {"pattern$", true},    {"^the", false},
      {" ", true},           {"^\\[kworker", true},
      {"absent", false},     {"(", false},  // refused by regcomp
  };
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
  EXPECT_EQ((std::vector<std::string>{"info|ProcessManager|Killing processes "
                                      "matching pattern: the-pattern"}),
            ManagerLog());
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessStateManager|Unregistered process '" + name_ +
                "' with PID 42"}),
            log_.Entries("ProcessStateManager"));
}

TEST_F(ProcessManagerTest, StopEndsEveryMatchOfOneRead) {
  table_.Add(10, "app the-pattern 1");
  table_.Add(11, "unrelated");
  table_.Add(12, "app the-pattern 2");
  table_.Add(13, "app the-pattern 3");
  ProcessStopResult r = ProcessManager::StopProcess(profile_);
  EXPECT_TRUE(r.Success);
  EXPECT_EQ(3, r.ProcessesKilled);
  EXPECT_EQ(std::nullopt, r.Error);
  EXPECT_EQ(1, table_.reads());
  EXPECT_EQ((std::vector<int32_t>{10, 12, 13}), table_.terminated());
  EXPECT_EQ(
      (std::vector<std::string>{
          "info|ProcessManager|Killing processes matching pattern: the-pattern",
          "info|ProcessManager|Killed 3 processes matching pattern "
          "'the-pattern'"}),
      ManagerLog());
}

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
