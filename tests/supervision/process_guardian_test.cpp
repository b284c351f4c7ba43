#include "supervision/process_guardian.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "config/env_loader.h"
#include "testing/recording_sink.h"
#include "testing/scoped_environment.h"

namespace tovrik {
namespace {

using std::chrono::minutes;
using std::chrono::system_clock;

// Process control as the guardian sees it: which programs run (each one's
// command line is the pattern that finds it), what a start answers, and what
// was called.
class FakeOps : public GuardianOps {
 public:
  platform::ProcessTableResult ReadProcessTable() override {
    std::lock_guard<std::mutex> lock(mu);
    ++reads;
    platform::ProcessTable r;
    int32_t pid = 100;
    for (const std::string& line : running) {
      r.processes.push_back({pid++, line, {}});
    }
    return r;
  }
  ProcessStartResult StartProcess(ProcessProfile& profile) override {
    std::lock_guard<std::mutex> lock(mu);
    starts.push_back(profile.Name.Get());
    ProcessStartResult r;
    r.ProfileName = profile.Name.Get();
    if (start_fails) {
      r.Error = "Executable not found: /nowhere";
    } else {
      r.Success = true;
      r.ProcessId = 4242;
      if (start_makes_running) running.insert(*profile.KillPattern.Get());
    }
    return r;
  }
  void UpdateHealthCheck(const std::string& name, bool up) override {
    std::lock_guard<std::mutex> lock(mu);
    health.push_back(name + (up ? ":up" : ":down"));
  }
  bool IsRegistered(const std::string& name) override {
    return registered.count(name) > 0;
  }
  void IncrementRestartCount(const std::string& name) override {
    increments.push_back(name);
  }

  // Waits up to 10 s until `list` holds at least `n` entries; its size.
  size_t WaitFor(const std::vector<std::string>& list, size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        // The lock ends with this inner block, before the sleep, so the guardian's thread can
        // record calls between polls. On a timeout the short size is returned and the caller's
        // assertion fails instead of the test hanging.
        std::lock_guard<std::mutex> lock(mu);
        if (list.size() >= n || std::chrono::steady_clock::now() > deadline) {
          return list.size();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::mutex mu;
  int reads = 0;
  std::set<std::string> running;
  std::set<std::string> registered;
  bool start_fails = false;
  bool start_makes_running = false;
  std::vector<std::string> starts, health, increments;
};

std::shared_ptr<ProcessProfiles> Table(
    std::initializer_list<std::pair<const char*, std::optional<std::string>>>
        rows) {
  auto table = std::make_shared<ProcessProfiles>();
  for (const auto& [name, pattern] : rows) {
    auto p = std::make_shared<ProcessProfile>();
    p->Name.Set(name);
    p->Path.Set("/bin/true");
    p->KillPattern.Set(pattern);
    table->Profiles.Set(name, p);
  }
  return table;
}

class GuardianTest : public ::testing::Test {
 protected:
  // Builds the guardian after applying `settings` lines to the table.
  std::unique_ptr<ProcessGuardian> Make(
      std::shared_ptr<ProcessProfiles> table,
      std::initializer_list<std::string_view> settings = {}) {
    settings_.Apply(settings);
    return std::make_unique<ProcessGuardian>(
        table, test::RecordingLogger(sink_, "tovrik.ProcessGuardian"), ops_,
        [this] { return now_.load(); });
  }
  int Count(std::string_view message) const {
    int n = 0;
    for (const auto& m : sink_->messages()) n += m == message;
    return n;
  }

  test::ScopedSettings settings_;
  std::shared_ptr<test::RecordingSink> sink_ =
      std::make_shared<test::RecordingSink>();
  FakeOps ops_;
  std::atomic<system_clock::time_point> now_{system_clock::now()};
};

TEST_F(GuardianTest, ConfigurationLineAndDisabledLoop) {
  auto g = Make(Table({{"web", "web-x"}}),
                {"GUARDIAN_ENABLED=off", "GUARDIAN_MONITOR_INTERVAL_MS=250",
                 "GUARDIAN_MAX_RESTART_ATTEMPTS=7",
                 "GUARDIAN_RESTART_COOLDOWN_MINUTES=-2"});
  g->ExecuteAsync(std::stop_token());
  EXPECT_EQ((std::vector<std::string>{
                "Guardian configured: Enabled=False, Interval=250ms, "
                "MaxRestarts=7, Cooldown=-2min",
                "Process Guardian is disabled via configuration"}),
            sink_->messages());
  EXPECT_EQ(0, ops_.reads);
}

TEST_F(GuardianTest, ChecksOnlyProfilesWithAPatternAndRecordsHealth) {
  ops_.running = {"up-x", " "};
  auto g = Make(Table(
      {{"none", std::nullopt}, {"empty", ""}, {"blank", " "}, {"up", "up-x"}}));
  g->MonitorProcesses();
  EXPECT_EQ((std::vector<std::string>{"blank:up", "up:up"}), ops_.health);
  EXPECT_TRUE(ops_.starts.empty());
}

// Given a cycle with nothing to restart, the process table is read once for
// all of its checks, and not at all when no profile has a pattern.
TEST_F(GuardianTest, ACycleWithNothingToRestartReadsTheTableOnce) {
  ops_.running = {"a-x", "b-x", "c-x"};
  auto g = Make(Table(
      {{"a", "a-x"}, {"b", "b-x"}, {"none", std::nullopt}, {"c", "c-x"}}));
  g->MonitorProcesses();
  g->MonitorProcesses();
  EXPECT_EQ(2, ops_.reads);
  EXPECT_EQ(6u, ops_.health.size());

  auto idle = Make(Table({{"none", std::nullopt}, {"empty", ""}}));
  idle->MonitorProcesses();
  EXPECT_EQ(2, ops_.reads);
}

// Given two profiles that one program serves, the restart of the first
// starts it, and the check of the second, after the restart, sees it
// running: the table is read again after a restart attempt.
TEST_F(GuardianTest, AProgramStartedEarlierInTheCycleIsSeenByTheProfilesAfter) {
  ops_.start_makes_running = true;
  ops_.running = {"c-x"};
  auto g = Make(Table({{"a", "shared-x"}, {"b", "shared-x"}, {"c", "c-x"}}));
  g->MonitorProcesses();
  EXPECT_EQ((std::vector<std::string>{"a"}), ops_.starts);
  EXPECT_EQ((std::vector<std::string>{"a:down", "b:up", "c:up"}), ops_.health);
  EXPECT_EQ(2, ops_.reads);
}

TEST_F(GuardianTest, RestartsWithinCooldownAndLimit) {
  ops_.registered = {"web"};
  auto g =
      Make(Table({{"web", "web-x"}}), {"GUARDIAN_MAX_RESTART_ATTEMPTS=2",
                                       "GUARDIAN_RESTART_COOLDOWN_MINUTES=5"});
  g->MonitorProcesses();  // attempt 1 at once
  now_ = now_.load() + minutes(4);
  g->MonitorProcesses();  // inside the cooldown: nothing
  now_ = now_.load() + minutes(1);
  g->MonitorProcesses();  // exactly the cooldown: attempt 2
  now_ = now_.load() + minutes(5);
  g->MonitorProcesses();  // at the limit
  EXPECT_EQ(2u, ops_.starts.size());
  EXPECT_EQ(4, Count("Process 'web' is not running"));
  EXPECT_EQ(1, Count("Attempting to restart process 'web' (attempt 1/2)"));
  EXPECT_EQ(1, Count("Attempting to restart process 'web' (attempt 2/2)"));
  EXPECT_EQ(2, Count("Successfully restarted process 'web' with PID 4242"));
  EXPECT_EQ(1, Count("Process 'web' has exceeded maximum restart attempts (2). "
                     "Stopping guardian monitoring for this process"));
  EXPECT_EQ((std::vector<std::string>{"web", "web"}), ops_.increments);
  EXPECT_EQ(2, g->GetOrCreateRestartTracker("web").RestartAttempts);
}

TEST_F(GuardianTest, FailedStartCountsAsAttemptWithoutRegistryCount) {
  ops_.start_fails = true;
  ops_.registered = {"web"};
  auto g =
      Make(Table({{"web", "web-x"}}), {"GUARDIAN_RESTART_COOLDOWN_MINUTES=0",
                                       "GUARDIAN_MAX_RESTART_ATTEMPTS=3"});
  for (int i = 0; i < 5; ++i) g->MonitorProcesses();
  EXPECT_EQ(3u, ops_.starts.size());  // cooldown 0: one attempt per cycle
  EXPECT_EQ(
      3,
      Count("Failed to restart process 'web': Executable not found: /nowhere"));
  EXPECT_EQ(2, Count("Process 'web' has exceeded maximum restart attempts (3). "
                     "Stopping guardian monitoring for this process"));
  EXPECT_TRUE(ops_.increments.empty());
}

TEST_F(GuardianTest, ZeroOrNegativeLimitNeverRestarts) {
  // A fresh counter of 0 has already reached a limit of 0, so each cycle logs the refusal and none
  // starts anything.
  auto g = Make(Table({{"web", "web-x"}}), {"GUARDIAN_MAX_RESTART_ATTEMPTS=0"});
  g->MonitorProcesses();
  g->MonitorProcesses();
  EXPECT_TRUE(ops_.starts.empty());
  EXPECT_EQ(2, Count("Process 'web' has exceeded maximum restart attempts (0). "
                     "Stopping guardian monitoring for this process"));
}

// The cooldown is the largest 32-bit value, roughly 4,000 years in minutes. Turned into 64-bit
// nanoseconds it would not fit, as those reach only about 292 years, so the comparison must avoid
// that conversion. A hundred years later the second attempt is still held back.
TEST_F(GuardianTest, HugeCooldownLetsTheFirstAttemptOnlyAndNeverOverflows) {
  auto g = Make(Table({{"web", "web-x"}}),
                {"GUARDIAN_RESTART_COOLDOWN_MINUTES=2147483647"});
  g->MonitorProcesses();
  now_ = now_.load() + std::chrono::hours(24 * 365 * 100);
  g->MonitorProcesses();
  EXPECT_EQ(1u, ops_.starts.size());
}

TEST_F(GuardianTest, CounterResetsWhenSeenRunningMoreThanACooldownLater) {
  ops_.start_makes_running = true;
  auto g =
      Make(Table({{"web", "web-x"}}), {"GUARDIAN_RESTART_COOLDOWN_MINUTES=5"});
  g->MonitorProcesses();  // restart: now running
  now_ = now_.load() + minutes(5);
  g->MonitorProcesses();  // running, exactly the cooldown: no reset
  EXPECT_EQ(0, Count("Reset restart counter for process 'web'"));
  now_ = now_.load() + std::chrono::seconds(1);
  g->MonitorProcesses();
  g->MonitorProcesses();  // written at each cycle while the condition holds
  EXPECT_EQ(2, Count("Reset restart counter for process 'web'"));
  EXPECT_EQ(0, g->GetOrCreateRestartTracker("web").RestartAttempts);
}

TEST_F(GuardianTest, PausesAfterRestartsOverlapWithinACycle) {
  auto g = Make(Table({{"a", "a-x"}, {"b", "b-x"}}));
  // Uses the steady clock because the pause is real time and ignores `now_`. Two pauses one after
  // the other would take at least 2000 ms, so the upper bound of 1900 ms tells them apart from
  // overlapping ones.
  auto begin = std::chrono::steady_clock::now();
  g->MonitorProcesses();
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ops_.starts);
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::milliseconds(1900));  // not two pauses in a row
}

TEST_F(GuardianTest, StopSignalCutsTheIntervalPauseAtOnce) {
  ops_.running = {"web-x"};
  auto g =
      Make(Table({{"web", "web-x"}}), {"GUARDIAN_MONITOR_INTERVAL_MS=600000"});
  g->Start();
  ASSERT_EQ(1u, ops_.WaitFor(ops_.health, 1));
  auto begin = std::chrono::steady_clock::now();
  g->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(1, Count("Process Guardian started - monitoring processes"));
  EXPECT_EQ(1, Count("Process Guardian monitoring cancelled"));
}

TEST_F(GuardianTest, StopDuringACycleLetsTheCycleFinish) {
  auto g =
      Make(Table({{"web", "web-x"}}), {"GUARDIAN_MONITOR_INTERVAL_MS=600000"});
  g->Start();
  // Once the restart happened the cycle is in its one-second pause.
  ASSERT_EQ(1u, ops_.WaitFor(ops_.starts, 1));
  g->RequestStop();
  g->Stop();
  EXPECT_EQ(1u, ops_.starts.size());
  EXPECT_EQ(1, Count("Successfully restarted process 'web' with PID 4242"));
  std::vector<std::string> m = sink_->messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ("Process Guardian monitoring cancelled", m.back());
}

// Given an interval below -1, the first cycle runs, its pause fails with the
// reason logged at Error, and the loop ends without the cancellation line.
TEST_F(GuardianTest, AnIntervalBelowMinusOneEndsTheLoopAfterOneCycle) {
  ops_.running = {"web-x"};
  auto g = Make(Table({{"web", "web-x"}}), {"GUARDIAN_MONITOR_INTERVAL_MS=-2"});
  g->ExecuteAsync(std::stop_token());
  EXPECT_EQ(1, ops_.reads);
  const std::vector<test::RecordedEntry> entries = sink_->entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(LogLevel::kError, entries.back().level);
  EXPECT_EQ("Error in Process Guardian monitoring cycle",
            entries.back().message);
  EXPECT_EQ(
      "The monitoring interval must be -1 or a non-negative number of "
      "milliseconds: -2",
      entries.back().error);
  EXPECT_EQ(0, Count("Process Guardian monitoring cancelled"));
}

TEST_F(GuardianTest, ZeroIntervalRunsCyclesBackToBack) {
  ops_.running = {"web-x"};
  auto g = Make(Table({{"web", "web-x"}}), {"GUARDIAN_MONITOR_INTERVAL_MS=0"});
  g->Start();
  // Fifty cycles well within the wait: there is no pause between them.
  EXPECT_GE(ops_.WaitFor(ops_.health, 50), 50u);
  g->Stop();
}

}  // namespace
}  // namespace tovrik
