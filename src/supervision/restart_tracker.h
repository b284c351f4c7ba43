// The guardian's memory of one profile's restarts, and the pure decisions
// made over it: whether the cooldown since the last attempt has passed,
// whether a running program's counter is reset, and what to do with a
// program found not running. Times are system_clock points; a tracker that
// never attempted holds the earliest representable time. Differences are
// computed with overflow checks, so any 32-bit number of minutes is a
// valid cooldown. Pure; never throws.

#ifndef TOVRIK_SUPERVISION_RESTART_TRACKER_H_
#define TOVRIK_SUPERVISION_RESTART_TRACKER_H_

#include <chrono>
#include <cstdint>

namespace tovrik {

struct RestartTracker {
  int32_t RestartAttempts = 0;  // attempts since the last reset
  std::chrono::system_clock::time_point LastRestartAttempt =
      std::chrono::system_clock::time_point::min();  // "never"
};

// Compares (now - last attempt) with `cooldown_minutes` minutes: < 0 when
// less time has passed, 0 when exactly the cooldown, > 0 when more.
int CompareSinceLastAttempt(const RestartTracker& tracker,
                            std::chrono::system_clock::time_point now,
                            int32_t cooldown_minutes);

// True when a program seen running gets its counter reset: more than the
// cooldown has passed since the last attempt.
bool ShouldResetCounter(const RestartTracker& tracker,
                        std::chrono::system_clock::time_point now,
                        int32_t cooldown_minutes);

enum class FailureDecision {
  kWaitForCooldown,  // the last attempt is less than a cooldown back
  kLimitReached,     // the attempt limit is reached
  kRestart,          // attempt a restart now
};

FailureDecision DecideOnFailure(const RestartTracker& tracker,
                                std::chrono::system_clock::time_point now,
                                int32_t cooldown_minutes, int32_t max_attempts);

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_RESTART_TRACKER_H_
