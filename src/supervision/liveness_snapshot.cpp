#include "supervision/liveness_snapshot.h"

#include <exception>

#include "config/logger_helper.h"
#include "supervision/kill_pattern.h"
#include "supervision/shared_table_read.h"

namespace tovrik {

LivenessSnapshot::LivenessSnapshot()
    : read_([] { return SharedTableRead::Default().Read(); }) {}

LivenessSnapshot::LivenessSnapshot(Reader reader)
    : read_([reader = std::move(reader)] {
        return std::make_shared<const platform::ProcessTableResult>(reader());
      }) {}

bool LivenessSnapshot::IsProcessRunning(
    const std::optional<std::string>& kill_pattern) noexcept {
  if (!kill_pattern || kill_pattern->empty()) return false;
  try {
    if (!table_) table_ = read_();
    return ProcessManager::IsRunningIn(*table_, *kill_pattern);
  } catch (const std::exception& e) {
    try {
      LoggerHelper::GetLogger("ProcessManager")
          .LogError(LogLevel::kError, e,
                    "Failed to check process by pattern '{Pattern}'",
                    *kill_pattern);
    } catch (...) {
      // Out of memory while logging: the check still answers.
    }
    return false;
  }
}

}  // namespace tovrik
