#include "supervision/restart_tracker.h"

namespace tovrik {

int CompareSinceLastAttempt(const RestartTracker& tracker,
                            std::chrono::system_clock::time_point now,
                            int32_t cooldown_minutes) {
  using std::chrono::nanoseconds;
  const int64_t now_ns =
      std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
  const int64_t last_ns = std::chrono::duration_cast<nanoseconds>(
                              tracker.LastRestartAttempt.time_since_epoch())
                              .count();
  int64_t elapsed = 0;
  if (__builtin_sub_overflow(now_ns, last_ns, &elapsed)) {
    // Beyond what nanoseconds hold (the "never" time): longer than any
    // cooldown that fits, and a 32-bit minute count always fits below.
    return now_ns > last_ns ? 1 : -1;
  }
  int64_t cooldown = 0;
  if (__builtin_mul_overflow(int64_t{cooldown_minutes}, int64_t{60'000'000'000},
                             &cooldown)) {
    return cooldown_minutes > 0 ? -1 : 1;  // a cooldown of centuries
  }
  return elapsed < cooldown ? -1 : (elapsed == cooldown ? 0 : 1);
}

bool ShouldResetCounter(const RestartTracker& tracker,
                        std::chrono::system_clock::time_point now,
                        int32_t cooldown_minutes) {
  return CompareSinceLastAttempt(tracker, now, cooldown_minutes) > 0;
}

FailureDecision DecideOnFailure(const RestartTracker& tracker,
                                std::chrono::system_clock::time_point now,
                                int32_t cooldown_minutes,
                                int32_t max_attempts) {
  // The cooldown comes first, so a tracker at its limit still answers kWaitForCooldown until the
  // time has passed.
  if (CompareSinceLastAttempt(tracker, now, cooldown_minutes) < 0) {
    return FailureDecision::kWaitForCooldown;
  }
  if (tracker.RestartAttempts >= max_attempts) {
    return FailureDecision::kLimitReached;
  }
  return FailureDecision::kRestart;
}

}  // namespace tovrik
