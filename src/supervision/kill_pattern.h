// Finding and ending the processes that match a kill pattern, in process:
// the pattern is matched against a table of the running processes
// (platform/process_table.h, read through platform::DefaultProcessControl()),
// with the rules of the system's own tool (`pgrep -f`, or on Windows the
// name patterns of the process listing), and each match is asked to end;
// the outcome is counted and logged as that tool's outcome reads (`pkill
// -f`, or on Windows `Stop-Process -Force -PassThru`). The manager and its
// ancestors are never in the table.
// The operations throw std::runtime_error with the scan's error when the
// table cannot be read; nothing else. Thread-safe.

#ifndef TOVRIK_SUPERVISION_KILL_PATTERN_H_
#define TOVRIK_SUPERVISION_KILL_PATTERN_H_

#include <cstdint>
#include <string>

#include "platform/process_table.h"

namespace tovrik::ProcessManager {

// Whether at least one process of `table` matches `pattern`. A pattern
// the system's tool would refuse matches nothing.
bool IsRunningIn(const platform::ProcessTableResult& table,
                 const std::string& pattern);

// Reads a fresh table and asks every process matching `pattern` to end.
// Returns the number of matches when at least one request was delivered
// (and logs "Killed {ProcessCount} processes matching pattern '{Pattern}'"),
// else 0, as a pkill that signalled nothing fails.
int32_t KillProcessesUnix(const std::string& pattern);

// Reads a fresh table and stops every process matching `pattern`. Returns
// the number stopped and logs "Killed {KilledCount} processes matching
// pattern '{Pattern}'", also for 0; the processes that could not be stopped
// are first named, with their reasons, in one Warning "PowerShell error:
// {Error}".
int32_t KillProcessesWindows(const std::string& pattern);

}  // namespace tovrik::ProcessManager

#endif  // TOVRIK_SUPERVISION_KILL_PATTERN_H_
