// The process registry: replacement on a second registration, case-exact
// keys, silent removal of an absent name, failure and restart counting,
// snapshots that outlive removals, and use from several threads at once.

#include "supervision/process_state_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/recording_log.h"
#include "testing/scoped_registry.h"

namespace tovrik {
namespace {

using Clock = std::chrono::system_clock;
namespace psm = ProcessStateManager;

// Every test uses names of its own and leaves the registry empty.
class ProcessStateManagerTest : public ::testing::Test {
 protected:
  std::string Name(const std::string& suffix) const {
    return std::string(::testing::UnitTest::GetInstance()
                           ->current_test_info()
                           ->name()) +
           "-" + suffix;
  }
  test::RecordingLog log_;
  test::ScopedRegistry registry_;
};

TEST_F(ProcessStateManagerTest, RegisterTwiceReplacesTheEntryWhole) {
  const std::string name = Name("web");
  // Lower bound for StartTime. This is the system clock, which can be set back, so the ordering
  // checks hold as long as that does not happen during the test.
  const Clock::time_point before = Clock::now();
  psm::RegisterProcess(name, 10, "pattern-1");
  std::shared_ptr<ProcessState> first = psm::GetProcessInfo(name);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(name, first->ProfileName.Get());
  EXPECT_EQ(10, first->ProcessId.Get());
  EXPECT_EQ("pattern-1", first->KillPattern.Get());
  EXPECT_TRUE(first->IsRunning.Get());
  EXPECT_LE(before, first->StartTime.Get());
  EXPECT_LE(first->StartTime.Get(), first->LastHealthCheck.Get());
  EXPECT_EQ(std::nullopt, first->LastFailure.Get());
  // Gives the first entry a failure, a failure time and a restart, so the zeros and the null read
  // from the second entry show that nothing was carried over.
  psm::UpdateHealthCheck(name, false);
  psm::IncrementRestartCount(name);

  psm::RegisterProcess(name, 11, std::nullopt);
  std::shared_ptr<ProcessState> second = psm::GetProcessInfo(name);
  // Compares pointers: the second registration must make a new object, not reset the old one. As
  // first still owns the old entry, its address cannot have been reused.
  ASSERT_NE(first, second);
  EXPECT_EQ(11, second->ProcessId.Get());
  EXPECT_EQ(std::nullopt, second->KillPattern.Get());
  EXPECT_EQ(0, second->FailureCount.Get());
  EXPECT_EQ(0, second->RestartCount.Get());
  EXPECT_EQ(std::nullopt, second->LastFailure.Get());
  EXPECT_LE(first->StartTime.Get(), second->StartTime.Get());
  EXPECT_EQ(1, psm::GetAllProcesses().count(name));
  // The failed check and the restart between the two registrations add no line of their own.
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessStateManager|Registered process '" + name +
                    "' with PID 10",
                "info|ProcessStateManager|Registered process '" + name +
                    "' with PID 11",
            }),
            log_.Entries());
}

TEST_F(ProcessStateManagerTest, NamesAreCaseExactAndAbsentNamesAreIgnored) {
  const std::string upper = Name("Api"), lower = Name("api");
  psm::RegisterProcess(upper, 1, "p");
  psm::RegisterProcess(lower, 2, "p");
  EXPECT_EQ(1, psm::GetProcessInfo(upper)->ProcessId.Get());
  EXPECT_EQ(2, psm::GetProcessInfo(lower)->ProcessId.Get());
  psm::UnregisterProcess(lower);
  EXPECT_NE(nullptr, psm::GetProcessInfo(upper));
  EXPECT_EQ(nullptr, psm::GetProcessInfo(lower));

  // Drops the lines of the registrations and the removal above, so the check for an empty log
  // covers just the calls on the absent name.
  log_.Clear();
  const std::string absent = Name("absent");
  psm::UnregisterProcess(absent);
  psm::UpdateHealthCheck(absent, false);
  psm::IncrementRestartCount(absent);
  EXPECT_EQ(nullptr, psm::GetProcessInfo(absent));
  EXPECT_TRUE(log_.Entries().empty());

  psm::UnregisterProcess(upper);
  EXPECT_EQ((std::vector<std::string>{
                "info|ProcessStateManager|Unregistered process '" + upper +
                "' with PID 1"}),
            log_.Entries());
}

TEST_F(ProcessStateManagerTest, FailedChecksCountUntilOneSucceeds) {
  const std::string name = Name("svc");
  psm::RegisterProcess(name, 5, "p");
  // Fetched once, before the checks: the expectations below see new values through it because
  // updates change the registered object in place.
  std::shared_ptr<ProcessState> entry = psm::GetProcessInfo(name);
  std::optional<Clock::time_point> previous;
  for (int i = 1; i <= 3; ++i) {
    const Clock::time_point before = Clock::now();
    psm::UpdateHealthCheck(name, false);
    EXPECT_EQ(i, entry->FailureCount.Get());
    EXPECT_FALSE(entry->IsRunning.Get());
    ASSERT_TRUE(entry->LastFailure.Get().has_value());
    EXPECT_LE(before, *entry->LastFailure.Get());
    EXPECT_LE(entry->LastHealthCheck.Get(), *entry->LastFailure.Get());
    if (previous) {
      EXPECT_LE(*previous, *entry->LastFailure.Get());
    }
    previous = entry->LastFailure.Get();
  }
  psm::UpdateHealthCheck(name, true);
  EXPECT_EQ(0, entry->FailureCount.Get());
  EXPECT_TRUE(entry->IsRunning.Get());
  // A success clears the count but keeps the time of the last failure, here that of the third
  // round.
  EXPECT_EQ(previous, entry->LastFailure.Get());
  EXPECT_LE(*previous, entry->LastHealthCheck.Get());

  psm::IncrementRestartCount(name);
  psm::IncrementRestartCount(name);
  EXPECT_EQ(2, entry->RestartCount.Get());
}

TEST_F(ProcessStateManagerTest,
       SnapshotKeepsRemovedEntriesAndSeesLaterChanges) {
  const std::string name = Name("snap");
  psm::RegisterProcess(name, 7, "p");
  auto snapshot = psm::GetAllProcesses();
  psm::UnregisterProcess(name);
  psm::RegisterProcess(Name("later"), 8, "p");
  ASSERT_EQ(1, snapshot.count(name));
  EXPECT_EQ(0, snapshot.count(Name("later")));
  EXPECT_EQ(7, snapshot.at(name)->ProcessId.Get());
  EXPECT_EQ(0, psm::GetAllProcesses().count(name));
  // Points to the object the registry holds, so one failed check shows as 1 both here and in a new
  // snapshot.
  std::shared_ptr<ProcessState> held = psm::GetProcessInfo(Name("later"));
  psm::UpdateHealthCheck(Name("later"), false);
  EXPECT_EQ(1, psm::GetAllProcesses().at(Name("later"))->FailureCount.Get());
  EXPECT_EQ(1, held->FailureCount.Get());
}

// Several threads register, check, snapshot and remove at once; the test
// shows its worth under ThreadSanitizer.
TEST_F(ProcessStateManagerTest, ConcurrentUseIsSafe) {
  const std::string shared = Name("shared");
  // Holds the threads back until all six exist, so that their loops overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      const std::string own = Name("own-" + std::to_string(t));
      for (int i = 0; i < 300; ++i) {
        // Even i registers the thread's own name, odd i the shared one. The PIDs do not repeat,
        // because i stays below 1000: thread 2 at i = 7 registers the shared name with 2007.
        psm::RegisterProcess(i % 2 ? shared : own, t * 1000 + i, "p");
        psm::UpdateHealthCheck(shared, i % 3 == 0);
        psm::IncrementRestartCount(shared);
        for (const auto& [name, entry] : psm::GetAllProcesses()) {
          (void)entry->FailureCount.Get();
          (void)entry->LastFailure.Get();
        }
        // Removing at i = 0, 5, 10 and so on lets checks and restarts from other threads meet an
        // absent name, which has to pass without effect.
        if (i % 5 == 0) psm::UnregisterProcess(shared);
      }
      // The last even i, 298, registers the own name again, so this removal must come after the
      // loop for the lookups below to find nothing.
      psm::UnregisterProcess(own);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(nullptr, psm::GetProcessInfo(Name("own-" + std::to_string(t))));
  }
}

}  // namespace
}  // namespace tovrik
