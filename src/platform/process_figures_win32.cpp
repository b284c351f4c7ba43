#include <windows.h>
// psapi.h and tlhelp32.h need the types of windows.h first.
#include <malloc.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <bit>
#include <memory>

#include "platform/file_time_win32.h"
#include "platform/process_figures.h"
#include "platform/spawn.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

Status Failed(const char* call) {
  return Status::Error(std::string(call) + ": " +
                       Win32ErrorText(GetLastError()));
}

uint64_t TicksOf(const FILETIME& t) {
  return FileTimeValue(t.dwLowDateTime, t.dwHighDateTime);
}

// The threads of this process, counted in a snapshot of all threads.
Result<int32_t> ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return Failed("CreateToolhelp32Snapshot");
  }
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  int32_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

class RealProcessFigures : public ProcessFigures {
 public:
  int32_t ProcessId() override {
    return static_cast<int32_t>(GetCurrentProcessId());
  }

  Result<std::string> ProcessName() override {
    return ReadProcessName(ProcessId());
  }

  Result<TimePoint> StartTime() override {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel,
                         &user)) {
      return Failed("GetProcessTimes");
    }
    return TimePointOfFileTime(TicksOf(created));
  }

  Result<MemoryFigures> Memory() override;

  // Wine reports 0 handles.
  Result<int32_t> OpenDescriptorCount() override {
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) {
      return Failed("GetProcessHandleCount");
    }
    return static_cast<int32_t>(count);
  }

  Result<ProcessorTimes> Times() override {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel,
                         &user)) {
      return Failed("GetProcessTimes");
    }
    // Summed in 100-nanosecond ticks, then converted once.
    const uint64_t user_ticks = TicksOf(user);
    const uint64_t total_ticks = user_ticks + TicksOf(kernel);
    return ProcessorTimes{static_cast<double>(total_ticks) / 10'000.0,
                          static_cast<double>(user_ticks) / 10'000.0};
  }

  // GetTickCount64 counts suspended time too.
  Result<std::chrono::milliseconds> SystemUptime() override {
    return std::chrono::milliseconds(static_cast<int64_t>(GetTickCount64()));
  }

  Result<int32_t> AvailableProcessorCount() override {
    // A process on a machine of several processor groups may run on all.
    if (GetActiveProcessorGroupCount() > 1) {
      return static_cast<int32_t>(
          GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    }
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                                &system_mask)) {
      return Failed("GetProcessAffinityMask");
    }
    return static_cast<int32_t>(std::popcount(uint64_t{process_mask}));
  }

  bool Is64BitProcess() override { return sizeof(void*) == 8; }

  Result<bool> Is64BitOperatingSystem() override {
    if (Is64BitProcess()) return true;
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) {
      return Failed("IsWow64Process");
    }
    return wow64 != FALSE;
  }

  // The busy blocks of the C runtime's heap, summed in one walk under its
  // lock (HeapSummary would not walk, but Wine lacks it).
  Result<int64_t> HeapBytesInUse() override {
    const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    if (!HeapLock(heap)) return Failed("HeapLock");
    PROCESS_HEAP_ENTRY entry{};
    int64_t bytes = 0;
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    const DWORD code = GetLastError();
    HeapUnlock(heap);
    if (code != ERROR_NO_MORE_ITEMS) {
      SetLastError(code);
      return Failed("HeapWalk");
    }
    return bytes;
  }
};

Result<MemoryFigures> RealProcessFigures::Memory() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(
          GetCurrentProcess(),
          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
          sizeof(counters))) {
    return Failed("GetProcessMemoryInfo");
  }
  // The part of this process's user address space in use.
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  Result<int64_t> virtual_bytes =
      GlobalMemoryStatusEx(&status)
          ? Result<int64_t>(static_cast<int64_t>(status.ullTotalVirtual -
                                                 status.ullAvailVirtual))
          : Result<int64_t>(Failed("GlobalMemoryStatusEx"));
  return MemoryFigures{
      .working_set_bytes = static_cast<int64_t>(counters.WorkingSetSize),
      // The commit charge: memory no other process shares (0 under Wine).
      .private_bytes = static_cast<int64_t>(counters.PrivateUsage),
      .virtual_bytes = std::move(virtual_bytes),
      .thread_count = ThreadCount(),
  };
}

}  // namespace

Swappable<ProcessFigures>& ProcessFiguresSlot() {
  static RealProcessFigures real;
  static Swappable<ProcessFigures> slot(real);
  return slot;
}

}  // namespace tovrik::platform
