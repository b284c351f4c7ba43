// One look at the process table shared by the liveness checks of a view (the
// status command, the guardian status and process metrics routes) or of a
// guardian cycle: the table is read at the first check that needs it and
// kept until Refresh(), so that every check of the view sees the same
// moment. By default the read is a SharedTableRead::Default() one: views
// that run at the same time may share a read, but only one that began after
// the view's first check asked for it. Each check answers as
// ProcessManager::IsProcessRunning would have at that moment: false at once
// for an absent or empty pattern (no table is read for it), and false with
// the Error line "Failed to check process by pattern '{Pattern}'" (category
// "ProcessManager") when the table could not be read. Nothing is kept beyond
// the object's life. Not thread-safe: one snapshot serves one thread;
// nothing throws.

#ifndef TOVRIK_SUPERVISION_LIVENESS_SNAPSHOT_H_
#define TOVRIK_SUPERVISION_LIVENESS_SNAPSHOT_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_table.h"

namespace tovrik {

class LivenessSnapshot {
 public:
  using Reader = std::function<platform::ProcessTableResult()>;

  // Reads through SharedTableRead::Default().
  LivenessSnapshot();
  // Reads with `reader` alone.
  explicit LivenessSnapshot(Reader reader);

  // Whether a process of the table matches `kill_pattern`.
  [[nodiscard]] bool IsProcessRunning(
      const std::optional<std::string>& kill_pattern) noexcept;

  // The next check reads the table afresh.
  void Refresh() noexcept { table_.reset(); }

 private:
  std::function<std::shared_ptr<const platform::ProcessTableResult>()> read_;
  std::shared_ptr<const platform::ProcessTableResult> table_;  // null: unread
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_LIVENESS_SNAPSHOT_H_
