#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/process_figures.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer build replaces malloc with the sanitizer's allocator, of which
// mallinfo2 sees nothing; the sanitizer runtime counts its own bytes.
#define TOVRIK_SANITIZER_HEAP 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/spawn.h"

namespace tovrik::platform {
namespace {

// The failure of a figure this system has no source for (none on Linux).
[[maybe_unused]] Status NotAvailable(const char* figure) {
  return Status::Error(std::string(figure) + ": not available on this system");
}

// "<path>: no <what>" for a /proc text that lacks an expected line.
Status Unreadable(const char* path, const char* what) {
  return Status::Error(std::string("read ") + path + ": no " + what);
}

class RealProcessFigures : public ProcessFigures {
 public:
  int32_t ProcessId() override { return static_cast<int32_t>(::getpid()); }

  Result<std::string> ProcessName() override {
    return ReadProcessName(ProcessId());
  }

  Result<TimePoint> StartTime() override;
  Result<MemoryFigures> Memory() override;
  Result<int32_t> OpenDescriptorCount() override;
  Result<ProcessorTimes> Times() override;
  Result<std::chrono::milliseconds> SystemUptime() override;
  Result<int32_t> AvailableProcessorCount() override;
  bool Is64BitProcess() override { return sizeof(void*) == 8; }
  Result<bool> Is64BitOperatingSystem() override;
  Result<int64_t> HeapBytesInUse() override;
};

#if defined(__linux__)
std::chrono::nanoseconds Nanoseconds(const timespec& t) {
  return std::chrono::nanoseconds(int64_t{t.tv_sec} * 1'000'000'000 +
                                  t.tv_nsec);
}
#endif

// The instant the system started, on the real-time clock as it reads now:
// its reading less the time since boot, which is read on both sides of it
// so that the gap between the reads counts only half. (The boot time of
// /proc/stat is cut to whole seconds.)
Result<ProcessFigures::TimePoint> BootTime() {
#if defined(__linux__)
  timespec boot_before{};
  timespec real{};
  timespec boot_after{};
  if (::clock_gettime(CLOCK_BOOTTIME, &boot_before) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &real) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &boot_after) != 0) {
    return Status::Error("clock_gettime: " + ErrnoText(errno));
  }
  const std::chrono::nanoseconds since_boot =
      (Nanoseconds(boot_before) + Nanoseconds(boot_after)) / 2;
  return ProcessFigures::TimePoint(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          Nanoseconds(real) - since_boot));
#else
  return NotAvailable("boot time");
#endif
}

}  // namespace

Swappable<ProcessFigures>& ProcessFiguresSlot() {
  // The order matters: `real` must exist before the slot is built on it, and as statics are
  // destroyed in reverse, it also outlives the slot. Initialization of function-local statics is
  // thread-safe, so the first call may come from any thread.
  static RealProcessFigures real;
  static Swappable<ProcessFigures> slot(real);
  return slot;
}

Result<ProcessFigures::TimePoint> RealProcessFigures::StartTime() {
  Result<std::string> stat = ReadWholeFile("/proc/self/stat");
  if (!stat.ok()) return stat.status();
  std::optional<uint64_t> ticks = StatStartTicks(*stat);
  if (!ticks) return Unreadable("/proc/self/stat", "start time");
  // The start is counted in ticks of the boot-time clock since boot, cut
  // to whole ticks.
  Result<TimePoint> boot = BootTime();
  if (!boot.ok()) return boot;
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) {
    return Status::Error("sysconf _SC_CLK_TCK: " + ErrnoText(errno));
  }
  return StartTimeFrom(*boot, *ticks, hz);
}

Result<MemoryFigures> RealProcessFigures::Memory() {
  constexpr const char* kPath = "/proc/self/status";
  Result<std::string> status = ReadWholeFile(kPath);
  if (!status.ok()) return status.status();
  const std::string& text = *status;
  auto figure = [](std::optional<int64_t> value,
                   const char* what) -> Result<int64_t> {
    if (!value) return Unreadable(kPath, what);
    return *value;
  };
  std::optional<int64_t> anon = StatusBytes(text, "RssAnon");
  std::optional<int64_t> swap = StatusBytes(text, "VmSwap");
  std::optional<int64_t> threads = StatusNumber(text, "Threads");
  return MemoryFigures{
      .working_set_bytes = figure(StatusBytes(text, "VmRSS"), "VmRSS"),
      .private_bytes =
          figure(anon && swap ? std::optional(*anon + *swap) : std::nullopt,
                 "RssAnon or VmSwap"),
      .virtual_bytes = figure(StatusBytes(text, "VmSize"), "VmSize"),
      .thread_count = threads ? Result<int32_t>(static_cast<int32_t>(*threads))
                              : Result<int32_t>(Unreadable(kPath, "Threads")),
  };
}

Result<int32_t> RealProcessFigures::OpenDescriptorCount() {
  constexpr const char* kPath = "/proc/self/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(kPath), &::closedir);
  if (!dir) return Status::Error(ErrnoFailure("opendir", kPath, errno));
  const std::string own = std::to_string(::dirfd(dir.get()));
  int32_t count = 0;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] != '.' && own != entry->d_name) ++count;
  }
  if (errno != 0) return Status::Error(ErrnoFailure("readdir", kPath, errno));
  return count;
}

Result<ProcessorTimes> RealProcessFigures::Times() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    return Status::Error("getrusage: " + ErrnoText(errno));
  }
  // The total is summed in whole microseconds, then converted once, so it
  // carries no rounding of its own (8.872 + 4.688 ms is 13.56, not
  // 13.559999999999999).
  const int64_t user_us =
      int64_t{usage.ru_utime.tv_sec} * 1000000 + usage.ru_utime.tv_usec;
  const int64_t total_us = user_us + int64_t{usage.ru_stime.tv_sec} * 1000000 +
                           usage.ru_stime.tv_usec;
  return ProcessorTimes{MillisecondsOf(0, total_us),
                        MillisecondsOf(0, user_us)};
}

Result<std::chrono::milliseconds> RealProcessFigures::SystemUptime() {
#if defined(__linux__)
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
    return Status::Error("clock_gettime CLOCK_BOOTTIME: " + ErrnoText(errno));
  }
  return std::chrono::milliseconds(int64_t{now.tv_sec} * 1000 +
                                   now.tv_nsec / 1'000'000);
#else
  return NotAvailable("system uptime");
#endif
}

Result<int32_t> RealProcessFigures::AvailableProcessorCount() {
#if defined(__linux__)
  // Grown until the kernel's mask fits, for machines beyond CPU_SETSIZE.
  for (int cpus = CPU_SETSIZE;; cpus *= 2) {
    std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(
        CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return Status::Error("CPU_ALLOC: out of memory");
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (::sched_getaffinity(0, size, set.get()) == 0) {
      return static_cast<int32_t>(CPU_COUNT_S(size, set.get()));
    }
    if (errno != EINVAL || cpus >= (1 << 20)) {
      return Status::Error("sched_getaffinity: " + ErrnoText(errno));
    }
  }
#else
  return NotAvailable("available processor count");
#endif
}

Result<bool> RealProcessFigures::Is64BitOperatingSystem() {
  if (Is64BitProcess()) return true;
  utsname name{};
  if (::uname(&name) != 0) return Status::Error("uname: " + ErrnoText(errno));
  return IsMachine64Bit(name.machine);
}

Result<int64_t> RealProcessFigures::HeapBytesInUse() {
#if defined(TOVRIK_SANITIZER_HEAP)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
  return NotAvailable("heap bytes in use");
#endif
}

}  // namespace tovrik::platform
