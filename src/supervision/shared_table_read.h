// Reads of the process table shared by views that run at the same time (a
// burst of status requests). A caller always gets a table whose read began
// after it asked: the read in progress when it asks began too early (it may
// miss a program started just before the request), so the caller waits for
// it to end and then shares the next read with every caller that asked
// meanwhile. One read runs at a time. A table is held only by the callers
// that share it and is freed when the last of them drops it, so nothing is
// kept from one view to the next. A reader that throws gives every caller of
// its read a failed result with the error's text; only std::bad_alloc is
// thrown (to all of them). Thread-safe.

#ifndef TOVRIK_SUPERVISION_SHARED_TABLE_READ_H_
#define TOVRIK_SUPERVISION_SHARED_TABLE_READ_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/process_table.h"

namespace tovrik {

class SharedTableRead {
 public:
  using Table = std::shared_ptr<const platform::ProcessTableResult>;
  using Reader = std::function<platform::ProcessTableResult()>;

  explicit SharedTableRead(Reader reader) : reader_(std::move(reader)) {}
  SharedTableRead(const SharedTableRead&) = delete;
  SharedTableRead& operator=(const SharedTableRead&) = delete;

  // A table read after this call began; never null.
  Table Read();

  // Callers waiting for a read to begin or end (for tests).
  size_t waiting() const;

  // The process-wide instance, reading through
  // platform::DefaultProcessControl().
  static SharedTableRead& Default();

 private:
  struct Flight {
    bool done = false;  // the read has ended
    Table table;        // null when it ran out of memory
  };

  // The flight this caller gets its table from: one that has ended, or one
  // it must read itself (then `lead` is set and the flight is running_).
  std::shared_ptr<Flight> Join(bool& lead);
  // Reads for `flight` and ends it.
  void Lead(Flight& flight);
  Table ReadTable();

  Reader reader_;
  mutable std::mutex mu_;
  std::condition_variable ended_;
  std::shared_ptr<Flight> running_;  // guarded by mu_; the read in progress
  // guarded by mu_; the read that begins when running_ ends, for the callers
  // that asked while running_ was in progress
  std::shared_ptr<Flight> next_;
  size_t waiting_ = 0;  // guarded by mu_
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_SHARED_TABLE_READ_H_
