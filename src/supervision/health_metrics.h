// The health snapshots: SystemMetrics describes the manager's own process and
// the machine, ProcessMetrics the programs in the process registry with one
// ProfileMetric row per entry. Plain mutable records, created empty (numbers
// 0, flags false, texts and lists empty, durations zero, optional times
// absent) and filled once by HealthCheckService; sent unchanged as JSON
// bodies. MB figures are bytes / 1048576 with the remainder dropped. Every
// time is UTC. Plain data: nothing here throws beyond std::bad_alloc.

#ifndef TOVRIK_SUPERVISION_HEALTH_METRICS_H_
#define TOVRIK_SUPERVISION_HEALTH_METRICS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

using MetricsTime = std::chrono::system_clock::time_point;  // UTC

struct SystemMetrics {
  // The two times are absent until the snapshot fills them (a snapshot that
  // failed early leaves them so); JSON writes an absent one as the zero time.
  std::optional<MetricsTime> Timestamp;  // the time of the call, taken first
  int32_t ProcessId = 0;
  std::string ProcessName;  // as the operating system reports it
  std::optional<MetricsTime> StartTime;
  int64_t WorkingSetMB = 0;     // resident memory
  int64_t PrivateMemoryMB = 0;  // anonymous memory, resident or swapped out
  int64_t VirtualMemoryMB = 0;  // address space size
  int32_t ThreadCount = 0;
  int32_t HandleCount = 0;          // open file descriptors
  double TotalProcessorTimeMs = 0;  // user + system mode, with fractions
  double UserProcessorTimeMs = 0;
  std::chrono::milliseconds SystemUptime{0};  // since the system started
  int32_t ProcessorCount = 0;  // logical processors available to the process
  bool Is64BitProcess = false;
  bool Is64BitOperatingSystem = false;
  // The manager's heap is malloc's, which has no collector and no
  // generations: the three collection counts stay 0.
  int32_t Gen0Collections = 0;
  int32_t Gen1Collections = 0;
  int32_t Gen2Collections = 0;
  int64_t TotalMemoryMB = 0;  // bytes in use on the malloc heap
};

// One registry entry as the snapshot found it.
struct ProfileMetric {
  std::string ProfileName;
  int32_t ProcessId = 0;
  bool IsRunning = false;        // the guardian's last finding
  bool ActuallyRunning = false;  // a live pattern check made for the snapshot
  MetricsTime StartTime{};       // registration time
  MetricsTime LastHealthCheck{};
  std::optional<MetricsTime> LastFailure;  // absent: no failed check
  int32_t FailureCount = 0;
  int32_t RestartCount = 0;
  double UptimeSeconds = 0;  // since StartTime while IsRunning, else 0
};

struct ProcessMetrics {
  MetricsTime Timestamp{};      // the time of the call, taken first
  int32_t TotalProfiles = 0;    // registry entries, not configured profiles
  int32_t RunningProfiles = 0;  // rows with IsRunning
  int32_t FailedProfiles = 0;   // rows without IsRunning
  int32_t TotalRestarts = 0;
  int32_t TotalFailures = 0;
  std::vector<ProfileMetric> Profiles;  // in the registry snapshot's order
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_HEALTH_METRICS_H_
