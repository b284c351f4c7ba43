// The health snapshots: unit arithmetic, the system snapshot from faked
// figures (stopping where a figure fails) and from the real ones, and the
// process snapshot over the real registry with faked and real live checks.

#include "supervision/health_check_service.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <vector>

#include "api/app_json_serializer_context.h"
#include "platform/process_figures.h"
#include "platform/spawn.h"
#include "supervision/process_state_manager.h"
#include "testing/fake_process_figures.h"
#include "testing/fake_process_table.h"
#include "testing/parked_threads.h"
#include "testing/recording_log.h"
#include "testing/sleeper.h"

namespace tovrik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
namespace hcs = HealthCheckService;
namespace psm = ProcessStateManager;

constexpr int64_t kMiB = 1048576;

#ifdef _WIN32
constexpr const char* kTestProgramName = "tovrik_windows_tests";
int32_t OwnPid() { return _getpid(); }
#else
constexpr const char* kTestProgramName = "tovrik_tests";
int32_t OwnPid() { return getpid(); }
#endif

// The cases sit on both sides of a boundary: 1048575 bytes give 0, 1048576 give 1, and 5 * kMiB -
// 1 gives 4 where rounding would give 5.
TEST(HealthCheckServiceTest, MegabytesDropTheRemainder) {
  struct Case {
    int64_t bytes;
    int64_t want;
  };
  const Case kCases[] = {
      {0, 0},       {1048575, 0},      {1048576, 1},
      {1048577, 1}, {5 * kMiB - 1, 4}, {8192 * kMiB + 17, 8192},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.want, hcs::ToMegabytes(c.bytes));
  }
}

TEST(HealthCheckServiceTest, SecondsCountWhole100NanosecondUnits) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    double want;
  };
  const Case kCases[] = {
      {0ns, 0},
      {1500ms, 1.5},
      {150ns, 0.0000001},  // one unit; the 50 ns beyond it are dropped
      {99ns, 0},
      {-2s, -2},
      {std::chrono::hours(24 * 90) + 100ns, 7776000.0000001},
  };
  const Clock::time_point start = Clock::now();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.elapsed.count());
    EXPECT_DOUBLE_EQ(c.want, hcs::SecondsBetween(start, start + c.elapsed));
  }
}

TEST(HealthCheckServiceTest, SystemSnapshotStopsAtTheFigureThatFails) {
  // Each step names the figure read and the fields it fills from the fake's
  // figures, in the order of the snapshot; a failure keeps every earlier
  // field and no later one. MB figures are truncated.
  struct Step {
    std::string figure;
    void (*fill)(SystemMetrics&);
  };
  // The order of this table is part of the expectation: moving a reading in the snapshot means
  // moving its step here. A step that fills two fields stands for one reading, so both appear or
  // neither does.
  const Step kSteps[] = {
      {"name", [](SystemMetrics& m) { m.ProcessName = "tovrik"; }},
      {"start",
       [](SystemMetrics& m) { m.StartTime = Clock::time_point(1700000000s); }},
      {"memory", [](SystemMetrics&) {}},  // the reading of all four below
      {"working set", [](SystemMetrics& m) { m.WorkingSetMB = 0; }},
      {"private", [](SystemMetrics& m) { m.PrivateMemoryMB = 1; }},
      {"virtual", [](SystemMetrics& m) { m.VirtualMemoryMB = 5; }},
      {"threads", [](SystemMetrics& m) { m.ThreadCount = 6; }},
      {"handles", [](SystemMetrics& m) { m.HandleCount = 17; }},
      {"times",
       [](SystemMetrics& m) {
         m.TotalProcessorTimeMs = 12.5;
         m.UserProcessorTimeMs = 10.25;
       }},
      {"uptime", [](SystemMetrics& m) { m.SystemUptime = 90061001ms; }},
      {"processors",
       [](SystemMetrics& m) {
         m.ProcessorCount = 8;
         m.Is64BitProcess = true;
       }},
      {"os", [](SystemMetrics& m) { m.Is64BitOperatingSystem = true; }},
      {"heap", [](SystemMetrics& m) { m.TotalMemoryMB = 3; }},
  };
  const auto& json = AppJsonSerializerContext::Default();
  // The index is the step that fails, and one run past the end uses "none" so that nothing fails.
  // With fail at 5, "virtual" is refused: name, start time, working set and private memory are
  // filled, while virtual memory and all later fields keep their defaults.
  for (size_t fail = 0; fail <= std::size(kSteps); ++fail) {
    const std::string figure =
        fail < std::size(kSteps) ? kSteps[fail].figure : "none";
    SCOPED_TRACE(figure);
    // The fake is declared before the scope that refers to it, because locals are destroyed in
    // reverse order and the fake must outlive the scope.
    test::FakeProcessFigures fake(figure);
    platform::ScopedProcessFigures scope(fake);
    // A fresh recorder for each run keeps the entry of an earlier failure out of the exact
    // comparison below.
    test::RecordingLog log;
    const Clock::time_point before = Clock::now();
    const SystemMetrics got = hcs::GetSystemMetrics();

    ASSERT_TRUE(got.Timestamp.has_value());
    EXPECT_LE(before, *got.Timestamp);
    EXPECT_LE(*got.Timestamp, Clock::now());
    SystemMetrics want;
    // The time can't be predicted, so it is bounded above and then copied, which leaves the other
    // fields to decide the comparison.
    want.Timestamp = got.Timestamp;
    // Expected in every run, even when the name, the first step, fails: the process id doesn't
    // depend on any reading that can be refused.
    want.ProcessId = 4242;
    for (size_t i = 0; i < fail; ++i) kSteps[i].fill(want);
    // Comparing the serialized forms covers the fields that should have stayed at their defaults
    // too, so a value filled after the failure shows up as a difference.
    EXPECT_EQ(json.Serialize(want), json.Serialize(got));
    if (fail < std::size(kSteps)) {
      // Exactly one entry is expected, naming the refused figure: the snapshot gives up at the
      // first failure instead of trying, and logging, the rest.
      EXPECT_EQ(std::vector<std::string>{"fail|HealthCheckService|Failed to "
                                         "collect system metrics|" +
                                         figure + ": refused"},
                log.Entries());
    } else {
      EXPECT_EQ(std::vector<std::string>{}, log.Entries());
    }
  }
}

TEST(HealthCheckServiceTest, SystemSnapshotOfThisProcess) {
  // Given three more threads alive, the real snapshot agrees with what the
  // test knows of its own process.
  test::RecordingLog log;
  test::ParkedThreads three_more(3);
  const Clock::time_point before = Clock::now();
  const SystemMetrics m = hcs::GetSystemMetrics();
  const Clock::time_point after = Clock::now();

  ASSERT_TRUE(m.Timestamp && m.StartTime);
  EXPECT_LE(before, *m.Timestamp);
  EXPECT_LE(*m.Timestamp, after);
  EXPECT_LE(*m.StartTime, *m.Timestamp);
  EXPECT_EQ(OwnPid(), m.ProcessId);
  EXPECT_EQ(kTestProgramName, m.ProcessName);
  EXPECT_GE(m.ThreadCount, 4);
  EXPECT_GE(m.HandleCount, 3);
  EXPECT_GE(m.WorkingSetMB, 1);
  EXPECT_GE(m.VirtualMemoryMB, m.WorkingSetMB);
  EXPECT_GE(m.TotalProcessorTimeMs, m.UserProcessorTimeMs);
  EXPECT_GT(m.SystemUptime, 0ms);
  EXPECT_GE(m.ProcessorCount, 1);
  EXPECT_EQ(sizeof(void*) == 8, m.Is64BitProcess);
  EXPECT_TRUE(m.Is64BitOperatingSystem || !m.Is64BitProcess);
  EXPECT_EQ(0, m.Gen0Collections + m.Gen1Collections + m.Gen2Collections);
  EXPECT_EQ(std::vector<std::string>{}, log.Entries("HealthCheckService"));
}

// The registry is process-wide: every test registers names of its own and
// removes them again.
class ProcessSnapshotTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so neither a registered name nor a started sleeper
  // carrying the marker is left for the tests that follow.
  void TearDown() override {
    for (const std::string& name : names_) psm::UnregisterProcess(name);
    test::KillMatching(marker_);
  }

  std::string Register(const std::string& suffix,
                       const std::optional<std::string>& pattern) {
    const std::string name =
        std::string(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "-" + suffix;
    // The process ids are made up, 1000 for a test's first entry, then 1001 and so on, so that
    // rows can be told apart. Live checks in these tests depend on the pattern, not on this id.
    psm::RegisterProcess(name, 1000 + static_cast<int32_t>(names_.size()),
                         pattern);
    names_.push_back(name);
    return name;
  }

  // Points into the snapshot's own rows, so the snapshot must stay alive while the result is used;
  // null when no row has the name.
  static const ProfileMetric* Row(const ProcessMetrics& m,
                                  const std::string& name) {
    for (const ProfileMetric& row : m.Profiles) {
      if (row.ProfileName == name) return &row;
    }
    return nullptr;
  }

  // Compares the fields a row takes over from the registry entry. The entry is read after the
  // snapshot, so nothing may update it in between. ActuallyRunning and UptimeSeconds are left out
  // because the entry has no such fields to compare here; the tests check them separately.
  static void ExpectCopied(const ProfileMetric& row, const ProcessState& e) {
    EXPECT_EQ(e.ProfileName.Get(), row.ProfileName);
    EXPECT_EQ(e.ProcessId.Get(), row.ProcessId);
    EXPECT_EQ(e.IsRunning.Get(), row.IsRunning);
    EXPECT_EQ(e.StartTime.Get(), row.StartTime);
    EXPECT_EQ(e.LastHealthCheck.Get(), row.LastHealthCheck);
    EXPECT_EQ(e.LastFailure.Get(), row.LastFailure);
    EXPECT_EQ(e.FailureCount.Get(), row.FailureCount);
    EXPECT_EQ(e.RestartCount.Get(), row.RestartCount);
  }

  std::vector<std::string> names_;
  std::string marker_ = test::UniqueMarker();
  test::RecordingLog log_;
};

TEST_F(ProcessSnapshotTest, EmptyRegistryGivesZeroCountsAndNoRows) {
  ASSERT_TRUE(psm::GetAllProcesses().empty());
  test::FakeProcessControl table;
  const Clock::time_point before = Clock::now();
  const ProcessMetrics m = hcs::GetProcessMetrics();
  EXPECT_LE(before, m.Timestamp);
  EXPECT_LE(m.Timestamp, Clock::now());
  EXPECT_EQ(0, m.TotalProfiles);
  EXPECT_EQ(0, m.RunningProfiles + m.FailedProfiles);
  EXPECT_EQ(0, m.TotalRestarts + m.TotalFailures);
  EXPECT_TRUE(m.Profiles.empty());
  EXPECT_EQ(0, table.reads());
}

TEST_F(ProcessSnapshotTest, LiveCheckRunsOnlyForEntriesWithAPattern) {
  test::FakeProcessControl table;
#ifdef _WIN32
  table.Add(10, "pattern-with");  // a process name, matched whole
#else
  table.Add(10, "/bin/app pattern-with");
#endif
  const std::string none = Register("none", std::nullopt);
  const std::string empty = Register("empty", "");
  const std::string with = Register("with", "pattern-with");
  const std::string gone = Register("gone", "pattern-gone");
  const ProcessMetrics m = hcs::GetProcessMetrics();

  ASSERT_EQ(4, m.TotalProfiles);
  ASSERT_EQ(4u, m.Profiles.size());
  for (const std::string& name : {none, empty, with, gone}) {
    SCOPED_TRACE(name);
    const ProfileMetric* row = Row(m, name);
    ASSERT_NE(nullptr, row);
    ExpectCopied(*row, *psm::GetProcessInfo(name));
    EXPECT_EQ(name == with, row->ActuallyRunning);
    EXPECT_GT(row->UptimeSeconds, 0);
    EXPECT_LE(row->UptimeSeconds,
              hcs::SecondsBetween(row->StartTime, Clock::now()));
  }
  EXPECT_EQ(1, table.reads());  // one look for both live checks
  EXPECT_EQ(4, m.RunningProfiles);
  EXPECT_EQ(0, m.FailedProfiles);
}

TEST_F(ProcessSnapshotTest, FailedEntriesHaveNoUptimeAndCountAsFailed) {
  test::FakeProcessControl table;
  const std::string up = Register("up", std::nullopt);
  const std::string down = Register("down", std::nullopt);
  psm::UpdateHealthCheck(down, false);
  psm::UpdateHealthCheck(down, false);
  psm::IncrementRestartCount(down);
  psm::IncrementRestartCount(up);
  psm::IncrementRestartCount(up);
  const ProcessMetrics m = hcs::GetProcessMetrics();

  ASSERT_EQ(2u, m.Profiles.size());
  const ProfileMetric* failed = Row(m, down);
  ASSERT_NE(nullptr, failed);
  ExpectCopied(*failed, *psm::GetProcessInfo(down));
  EXPECT_FALSE(failed->IsRunning);
  EXPECT_EQ(0, failed->UptimeSeconds);
  EXPECT_EQ(2, failed->FailureCount);
  EXPECT_TRUE(failed->LastFailure.has_value());
  EXPECT_GT(Row(m, up)->UptimeSeconds, 0);
  EXPECT_EQ(2, m.TotalProfiles);
  EXPECT_EQ(1, m.RunningProfiles);
  EXPECT_EQ(1, m.FailedProfiles);
  EXPECT_EQ(3, m.TotalRestarts);
  EXPECT_EQ(2, m.TotalFailures);
  EXPECT_EQ(0, table.reads());
}

TEST_F(ProcessSnapshotTest, ProgramThatDiedShowsRunningButNotActually) {
  // Given a real program registered and then killed behind the guardian's
  // back, the entry still says running while the live check says not.
  Result<int32_t> spawned =
      platform::SpawnDetached(test::SleeperRequest(marker_));
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  const std::string name = Register("sleeper", marker_);

  const ProcessMetrics alive = hcs::GetProcessMetrics();
  ASSERT_NE(nullptr, Row(alive, name));
  EXPECT_TRUE(Row(alive, name)->ActuallyRunning);

  test::KillMatching(marker_);
  ASSERT_TRUE(test::WaitUntilGone(*spawned));
  const ProcessMetrics dead = hcs::GetProcessMetrics();
  const ProfileMetric* row = Row(dead, name);
  ASSERT_NE(nullptr, row);
  EXPECT_TRUE(row->IsRunning);
  EXPECT_FALSE(row->ActuallyRunning);
  EXPECT_EQ(1, dead.RunningProfiles);
}

}  // namespace
}  // namespace tovrik
