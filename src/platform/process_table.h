// The machine's process table, read in one scan, and the two things the
// process manager does with it: find the processes that match a kill pattern
// and ask them to end. On Linux a pattern is matched as `pgrep -f` from
// procps-ng 4 matches it: a POSIX extended regular expression searched in
// each process's command line as pgrep builds it (see process_table_posix.h),
// and ending a process is the SIGTERM that `pkill` sends. On Windows each
// entry is the process's name (its image file name without ".exe"), a
// pattern is a name pattern as the process listing reads it
// (wildcard_pattern.h), and ending a process is TerminateProcess.
// The table never holds the calling process or its ancestors, so the manager,
// and whatever started it, are never counted or ended.
// The scan and the signal go through a ProcessControl with a process-wide
// default (the real one) that a test may swap with ScopedProcessControl.
// Matching is pure. Nothing here throws beyond std::bad_alloc; the real
// control keeps no state and is thread-safe.

#ifndef TOVRIK_PLATFORM_PROCESS_TABLE_H_
#define TOVRIK_PLATFORM_PROCESS_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/swappable.h"

namespace tovrik::platform {

struct ProcessEntry {
  int32_t pid = 0;
  std::string command_line;  // as the system's pattern tool matches it
  // The name the system keeps for the process, where the scan reads it: on
  // Linux only for a process without a command line (pgrep names it by it).
  std::string name;
};

// How the table's command lines were written and how patterns are read
// against them (on Linux: the locale pgrep would run under). Per system.
struct TextRules;

struct ProcessTable {
  std::vector<ProcessEntry> processes;  // in the system's listing order
  // Null means the rules of the "C" locale (as for a table a test builds).
  std::shared_ptr<const TextRules> rules;
};

// A table, or why it could not be read ("<operation> <path>: <reason>").
using ProcessTableResult = Result<ProcessTable>;

// The process ids of `table` whose entries match `pattern`, in table order.
// A pattern the system's tool would refuse (not a valid expression, or
// longer than any argument may be) matches nothing.
std::vector<int32_t> MatchingProcesses(const ProcessTable& table,
                                       std::string_view pattern);

// Whether MatchingProcesses(table, pattern) would find any process; stops
// at the first match.
bool AnyProcessMatches(const ProcessTable& table, std::string_view pattern);

// How a kill is reported, after the system's own tool: as pkill, whose
// exit status only tells whether any match was signalled, or as Windows'
// Stop-Process, which passes on each process it stopped and writes an error
// for each one it could not stop.
enum class KillReporting { kPkill, kStopProcess };
#ifdef _WIN32
inline constexpr KillReporting kKillReporting = KillReporting::kStopProcess;
#else
inline constexpr KillReporting kKillReporting = KillReporting::kPkill;
#endif

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // One scan of the running processes (not threads), leaving out the
  // calling process and its ancestors. Processes that end during the scan
  // are left out or kept whole, never reported as an error.
  virtual ProcessTableResult ReadTable() noexcept = 0;
  // Asks process `pid` to end; false when the request was not delivered
  // (the process is gone, or may not be signalled).
  virtual bool Terminate(int32_t pid) noexcept = 0;
  // As Terminate, telling why: empty when the request was delivered, else
  // the reason (the system's error text where the control knows it).
  // Throws only std::bad_alloc.
  virtual std::string TerminateWithReason(int32_t pid) {
    return Terminate(pid) ? std::string()
                          : "the request to end it was not delivered";
  }
};

// The process-wide control: the real one unless a test has swapped in a
// fake.
Swappable<ProcessControl>& ProcessControlSlot();
inline ProcessControl& DefaultProcessControl() {
  return ProcessControlSlot().Get();
}

// Swaps the process-wide control for a fake while it lives (tests only).
using ScopedProcessControl = ScopedSwap<ProcessControl, &ProcessControlSlot>;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PROCESS_TABLE_H_
