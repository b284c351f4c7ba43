// The guardian with the real process manager: a program killed from outside
// is started again by the next cycle and counted as a restart.

#include <gtest/gtest.h>

#include "config/env_loader.h"
#include "supervision/process_guardian.h"
#include "supervision/process_manager.h"
#include "supervision/process_state_manager.h"
#include "testing/recording_sink.h"
#include "testing/scoped_environment.h"
#include "testing/scoped_registry.h"
#include "testing/sleeper.h"

namespace tovrik {
namespace {

using std::chrono::milliseconds;

class GuardianE2eTest : public ::testing::Test {
 protected:
  void TearDown() override { test::KillMatching(marker_); }

  // The registered PID once it differs from `old_pid` and the program runs.
  std::optional<int32_t> WaitForNewPid(int32_t old_pid) {
    for (int i = 0; i < 500; ++i) {
      auto state = ProcessStateManager::GetProcessInfo("web");
      if (state && state->ProcessId.Get() != old_pid &&
          test::IsAlive(state->ProcessId.Get())) {
        return state->ProcessId.Get();
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return std::nullopt;
  }

  test::ScopedSettings settings_;
  test::ScopedRegistry registry_;
  std::string marker_ = test::UniqueMarker();
};

TEST_F(GuardianE2eTest, RestartsAProgramKilledFromOutside) {
  settings_.Apply({"GUARDIAN_MONITOR_INTERVAL_MS=100",
                   "GUARDIAN_RESTART_COOLDOWN_MINUTES=0"});
  auto table = std::make_shared<ProcessProfiles>();
  auto profile = std::make_shared<ProcessProfile>();
  profile->Name.Set("web");
  const test::SleeperProgram sleeper = test::SleeperFoundBy(marker_);
  profile->Path.Set(sleeper.path);
  profile->Arguments.Set(sleeper.arguments);
  profile->KillPattern.Set(marker_);
  table->Profiles.Set("web", profile);
  auto sink = std::make_shared<test::RecordingSink>();
  ProcessGuardian guardian(
      table, test::RecordingLogger(sink, "tovrik.ProcessGuardian"));
  guardian.Start();

  // Not running at the first cycle: started at once.
  std::optional<int32_t> first = WaitForNewPid(0);
  ASSERT_TRUE(first);
  test::KillMatching(marker_);
  std::optional<int32_t> second = WaitForNewPid(*first);
  ASSERT_TRUE(second);
  guardian.Stop();

  EXPECT_TRUE(ProcessManager::IsProcessRunning(marker_));
  EXPECT_EQ(1, ProcessStateManager::GetProcessInfo("web")->RestartCount.Get());
  std::vector<std::string> m = sink->messages();
  EXPECT_NE(m.end(),
            std::find(m.begin(), m.end(),
                      "Attempting to restart process 'web' (attempt 1/3)"));
  EXPECT_NE(m.end(),
            std::find(m.begin(), m.end(),
                      "Successfully restarted process 'web' with PID " +
                          std::to_string(*second)));
  EXPECT_NE(m.end(),
            std::find(m.begin(), m.end(), "Process 'web' is not running"));
}

}  // namespace
}  // namespace tovrik
