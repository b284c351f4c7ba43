// ProcessState is one entry of the process registry: what the system
// remembers of a program it started (profile name, process id, kill
// pattern) and what the guardian last saw of it. Entries are shared objects
// changed in place while others read them, so every field is a Guarded
// value read and written whole; a reader may see an entry between two
// field changes. Plain data; never throws beyond std::bad_alloc.

#ifndef TOVRIK_SUPERVISION_PROCESS_STATE_H_
#define TOVRIK_SUPERVISION_PROCESS_STATE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/guarded.h"

namespace tovrik {

struct ProcessState {
  using TimePoint = std::chrono::system_clock::time_point;  // UTC

  Guarded<std::string> ProfileName;  // the name registered under
  Guarded<int32_t> ProcessId{0};
  Guarded<std::optional<std::string>> KillPattern;  // at registration
  Guarded<bool> IsRunning{false};      // the guardian's last finding
  Guarded<TimePoint> StartTime;        // registration time
  Guarded<TimePoint> LastHealthCheck;  // registration time until a check
  Guarded<std::optional<TimePoint>> LastFailure;  // latest failed check
  Guarded<int32_t> FailureCount{0};  // failed checks since the last success
  Guarded<int32_t> RestartCount{0};  // guardian restarts on this entry
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_PROCESS_STATE_H_
