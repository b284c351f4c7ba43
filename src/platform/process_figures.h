// Figures of the running process and of the machine it runs on, as the
// operating system reports them: id, name, start time, memory, threads, open
// descriptors, processor times, the system's uptime, the processors available,
// the word size, and the bytes in use on the allocator's heap. Every call reads
// afresh; nothing is cached. On Linux the sources are /proc/self/{comm,stat,
// status,fd}, getrusage, CLOCK_BOOTTIME and CLOCK_REALTIME (the boot time,
// to the nanosecond), sched_getaffinity, uname and glibc's mallinfo2 (in a
// sanitizer build, the sanitizer allocator's own count). Where /proc is
// missing, the figures read from it fail with the error of the failed read. The
// figures are read through a ProcessFigures interface with a process-wide
// default (the real one) that a test may swap with ScopedProcessFigures. The
// parsers of the /proc texts are pure functions, declared below for tests.
// Failures come back as a Result with "<operation> <path>: <reason>" texts;
// nothing throws beyond std::bad_alloc. The real implementation keeps no state
// and is thread-safe.

#ifndef TOVRIK_PLATFORM_PROCESS_FIGURES_H_
#define TOVRIK_PLATFORM_PROCESS_FIGURES_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/swappable.h"

namespace tovrik::platform {

// One reading of /proc/self/status. Each figure succeeds or fails on its
// own, so that a line the system does not report costs only that figure.
// Made whole, every figure given (there is no default).
struct MemoryFigures {
  Result<int64_t> working_set_bytes;  // resident set (VmRSS)
  // Memory no other process shares: anonymous pages (heap, stacks, private
  // writable mappings), resident (RssAnon) or swapped out (VmSwap).
  // File-backed pages are left out, since other processes may map them too.
  Result<int64_t> private_bytes;
  Result<int64_t> virtual_bytes;  // address space size (VmSize)
  Result<int32_t> thread_count;   // Threads
};

struct ProcessorTimes {
  double total_ms = 0;  // user + system mode, milliseconds with fractions
  double user_ms = 0;   // user mode only
};

class ProcessFigures {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~ProcessFigures() = default;

  virtual int32_t ProcessId() = 0;
  // The name the system keeps for the process (at most 15 bytes on Linux).
  virtual Result<std::string> ProcessName() = 0;
  // UTC, to the system's clock tick (10 ms on Linux), never later than the
  // true start.
  virtual Result<TimePoint> StartTime() = 0;
  virtual Result<MemoryFigures> Memory() = 0;
  // Descriptors the process holds open (the listing's own not counted).
  virtual Result<int32_t> OpenDescriptorCount() = 0;
  virtual Result<ProcessorTimes> Times() = 0;
  // Time since the system started, suspended time included, to the
  // millisecond (truncated).
  virtual Result<std::chrono::milliseconds> SystemUptime() = 0;
  // The logical processors this process may run on.
  virtual Result<int32_t> AvailableProcessorCount() = 0;
  virtual bool Is64BitProcess() = 0;
  virtual Result<bool> Is64BitOperatingSystem() = 0;
  // Bytes handed out by malloc and not yet freed (small blocks plus blocks
  // mapped on their own), read without changing the heap.
  virtual Result<int64_t> HeapBytesInUse() = 0;
};

// The process-wide figures: the real ones unless a test has swapped in a
// fake.
Swappable<ProcessFigures>& ProcessFiguresSlot();
inline ProcessFigures& DefaultProcessFigures() {
  return ProcessFiguresSlot().Get();
}

// Swaps the process-wide figures for a fake while it lives (tests only).
using ScopedProcessFigures = ScopedSwap<ProcessFigures, &ProcessFiguresSlot>;

// --- Pure parsers of the /proc texts (exposed for tests) ---

// The number of the "<key>:" line of a /proc/<pid>/status text ("VmRSS:\t
// 1234 kB" gives 1234 for "VmRSS"); absent when no line has that key or its
// value is not a number.
std::optional<int64_t> StatusNumber(std::string_view status,
                                    std::string_view key);

// The same for a "kB" line, in bytes.
std::optional<int64_t> StatusBytes(std::string_view status,
                                   std::string_view key);

// The start time field (the 22nd) of a /proc/<pid>/stat text, in clock ticks
// since boot. The name field may hold spaces and parentheses: fields are
// counted from its last ")".
std::optional<uint64_t> StatStartTicks(std::string_view stat);

// boot + ticks / ticks_per_second, to the nanosecond (truncated).
// REQUIRES: ticks_per_second > 0.
std::chrono::system_clock::time_point StartTimeFrom(
    std::chrono::system_clock::time_point boot, uint64_t ticks,
    int64_t ticks_per_second);

// Whether a uname machine name ("x86_64", "aarch64", "s390x", ...) names a
// 64-bit architecture.
bool IsMachine64Bit(std::string_view machine);

// seconds + microseconds as milliseconds with fractions.
double MillisecondsOf(int64_t seconds, int64_t microseconds);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PROCESS_FIGURES_H_
