#include "supervision/restart_tracker.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tovrik {
namespace {

using std::chrono::minutes;
using std::chrono::nanoseconds;
using Time = std::chrono::system_clock::time_point;

constexpr int32_t kMaxMinutes = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinMinutes = std::numeric_limits<int32_t>::min();

const Time kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} +
                  std::chrono::hours{9};

// A tracker with `attempts` whose last attempt lies `ago` before kNow, or
// that never attempted.
RestartTracker Tracker(int32_t attempts, std::optional<nanoseconds> ago) {
  RestartTracker t;
  t.RestartAttempts = attempts;
  if (ago) t.LastRestartAttempt = kNow - *ago;
  return t;
}

constexpr std::optional<nanoseconds> kNever = std::nullopt;

// Given a profile found not running, the decision depends first on the
// cooldown since the last attempt (equal is enough), then on the limit.
TEST(RestartTrackerTest, DecideOnFailure) {
  using D = FailureDecision;
  struct Case {
    const char* what;
    RestartTracker tracker;
    Time now;
    int32_t cooldown_minutes;
    int32_t max_attempts;
    D want;
  };
  const Case kCases[] = {
      {"first failure", Tracker(0, kNever), kNow, 5, 3, D::kRestart},
      {"first failure, longest cooldown", Tracker(0, kNever), kNow, kMaxMinutes,
       3, D::kRestart},
      {"within the cooldown", Tracker(1, minutes(4)), kNow, 5, 3,
       D::kWaitForCooldown},
      {"a nanosecond short", Tracker(1, minutes(5) - nanoseconds(1)), kNow, 5,
       3, D::kWaitForCooldown},
      {"exactly the cooldown", Tracker(1, minutes(5)), kNow, 5, 3, D::kRestart},
      {"past the cooldown", Tracker(2, minutes(6)), kNow, 5, 3, D::kRestart},
      {"limit reached", Tracker(3, minutes(6)), kNow, 5, 3, D::kLimitReached},
      {"beyond the limit", Tracker(7, minutes(6)), kNow, 5, 3,
       D::kLimitReached},
      {"limit waits for the cooldown", Tracker(3, minutes(1)), kNow, 5, 3,
       D::kWaitForCooldown},
      {"zero limit", Tracker(0, kNever), kNow, 5, 0, D::kLimitReached},
      {"negative limit", Tracker(0, kNever), kNow, 5, -1, D::kLimitReached},
      {"zero cooldown, same instant", Tracker(1, nanoseconds(0)), kNow, 0, 3,
       D::kRestart},
      {"negative cooldown", Tracker(1, nanoseconds(0)), kNow, -1, 3,
       D::kRestart},
      {"last attempt in the future", Tracker(1, -minutes(1)), kNow, 0, 3,
       D::kWaitForCooldown},
      {"cooldown longer than the clock's range", Tracker(1, minutes(525600)),
       kNow, kMaxMinutes, 3, D::kWaitForCooldown},
      {"most negative cooldown", Tracker(1, nanoseconds(0)), kNow, kMinMinutes,
       3, D::kRestart},
      {"never, at the clock's end", Tracker(0, kNever), Time::max(),
       kMaxMinutes, 3, D::kRestart},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, DecideOnFailure(c.tracker, c.now, c.cooldown_minutes,
                                      c.max_attempts));
  }
}

// Given a profile seen running, its counter is reset only when strictly
// more than the cooldown has passed since the last attempt.
TEST(RestartTrackerTest, ShouldResetCounter) {
  struct Case {
    const char* what;
    RestartTracker tracker;
    int32_t cooldown_minutes;
    bool want;
  };
  const Case kCases[] = {
      {"never attempted", Tracker(0, kNever), 5, true},
      {"never attempted, longest cooldown", Tracker(0, kNever), kMaxMinutes,
       true},
      {"within the cooldown", Tracker(2, minutes(4)), 5, false},
      {"exactly the cooldown", Tracker(2, minutes(5)), 5, false},
      {"a nanosecond past", Tracker(2, minutes(5) + nanoseconds(1)), 5, true},
      {"zero cooldown, same instant", Tracker(1, nanoseconds(0)), 0, false},
      {"zero cooldown, a nanosecond later", Tracker(1, nanoseconds(1)), 0,
       true},
      {"last attempt in the future", Tracker(1, -minutes(1)), 0, false},
      {"cooldown longer than the clock's range", Tracker(1, minutes(525600)),
       kMaxMinutes, false},
      {"most negative cooldown", Tracker(1, nanoseconds(0)), kMinMinutes, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ShouldResetCounter(c.tracker, kNow, c.cooldown_minutes));
  }
}

// The comparison under both decisions gives the sign of
// (now - last attempt) - cooldown.
TEST(RestartTrackerTest, CompareSinceLastAttemptGivesTheSign) {
  EXPECT_LT(CompareSinceLastAttempt(Tracker(0, minutes(1)), kNow, 2), 0);
  EXPECT_EQ(0, CompareSinceLastAttempt(Tracker(0, minutes(2)), kNow, 2));
  EXPECT_GT(CompareSinceLastAttempt(Tracker(0, minutes(3)), kNow, 2), 0);
  // Time::min() lies beyond what nanoseconds hold from any recent time.
  EXPECT_GT(CompareSinceLastAttempt(Tracker(0, kNever), kNow, kMaxMinutes), 0);
  RestartTracker at_end;
  at_end.LastRestartAttempt = Time::max();
  EXPECT_LT(CompareSinceLastAttempt(at_end, Time::min(), kMinMinutes), 0);
}

}  // namespace
}  // namespace tovrik
