#include "supervision/health_check_service.h"

#include <exception>
#include <functional>
#include <memory>
#include <ratio>
#include <string>
#include <utility>

#include "base/status.h"
#include "config/logger_helper.h"
#include "platform/process_figures.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/process_state_manager.h"

namespace tovrik::HealthCheckService {
namespace {

using Clock = std::chrono::system_clock;

// Copies figures into fields in order. Callers chain Take with &&, so that
// the first figure that fails ends the reading: the fields after it keep
// their defaults and are not read at all, and status() tells why.
class FigureReader {
 public:
  template <typename T, typename Field, typename Convert = std::identity>
  bool Take(Result<T> figure, Field& field, Convert convert = {}) {
    if (!figure.ok()) {
      status_ = figure.status();
      return false;
    }
    field = convert(std::move(figure).value());
    return true;
  }
  const Status& status() const { return status_; }

 private:
  Status status_;
};

bool FillOwnProcess(platform::ProcessFigures& os, SystemMetrics& m,
                    FigureReader& in) {
  m.ProcessId = os.ProcessId();
  std::optional<platform::MemoryFigures> memory;  // whole or not at all
  platform::ProcessorTimes times;
  if (!in.Take(os.ProcessName(), m.ProcessName) ||
      !in.Take(os.StartTime(), m.StartTime) || !in.Take(os.Memory(), memory) ||
      !in.Take(memory->working_set_bytes, m.WorkingSetMB, ToMegabytes) ||
      !in.Take(memory->private_bytes, m.PrivateMemoryMB, ToMegabytes) ||
      !in.Take(memory->virtual_bytes, m.VirtualMemoryMB, ToMegabytes) ||
      !in.Take(memory->thread_count, m.ThreadCount) ||
      !in.Take(os.OpenDescriptorCount(), m.HandleCount) ||
      !in.Take(os.Times(), times)) {
    return false;
  }
  m.TotalProcessorTimeMs = times.total_ms;
  m.UserProcessorTimeMs = times.user_ms;
  return true;
}

bool FillMachine(platform::ProcessFigures& os, SystemMetrics& m,
                 FigureReader& in) {
  if (!in.Take(os.SystemUptime(), m.SystemUptime) ||
      !in.Take(os.AvailableProcessorCount(), m.ProcessorCount)) {
    return false;
  }
  m.Is64BitProcess = os.Is64BitProcess();
  return in.Take(os.Is64BitOperatingSystem(), m.Is64BitOperatingSystem);
}

bool FillHeap(platform::ProcessFigures& os, SystemMetrics& m,
              FigureReader& in) {
  m.Gen0Collections = 0;  // malloc collects nothing (see health_metrics.h)
  m.Gen1Collections = 0;
  m.Gen2Collections = 0;
  return in.Take(os.HeapBytesInUse(), m.TotalMemoryMB, ToMegabytes);
}

ProfileMetric RowOf(const ProcessState& entry, LivenessSnapshot& look) {
  ProfileMetric row;
  row.ProfileName = entry.ProfileName.Get();
  row.ProcessId = entry.ProcessId.Get();
  row.IsRunning = entry.IsRunning.Get();
  row.StartTime = entry.StartTime.Get();
  row.LastHealthCheck = entry.LastHealthCheck.Get();
  row.LastFailure = entry.LastFailure.Get();
  row.FailureCount = entry.FailureCount.Get();
  row.RestartCount = entry.RestartCount.Get();
  row.UptimeSeconds =
      row.IsRunning ? SecondsBetween(row.StartTime, Clock::now()) : 0;
  const std::optional<std::string> pattern = entry.KillPattern.Get();
  if (pattern && !pattern->empty()) {
    row.ActuallyRunning = look.IsProcessRunning(pattern);
  }
  return row;
}

void FillTotals(ProcessMetrics& m) {
  for (const ProfileMetric& row : m.Profiles) {
    // The conditional picks the counter itself, so each row raises exactly one of the two. A
    // profile that is not running counts as failed, whatever the cause: one running row out of
    // three adds 1 and 2.
    ++(row.IsRunning ? m.RunningProfiles : m.FailedProfiles);
    m.TotalRestarts += row.RestartCount;
    m.TotalFailures += row.FailureCount;
  }
}

// Logs `message` at Error with `error` attached.
void LogFailure(std::string_view error, std::string_view message) noexcept {
  try {
    LoggerHelper::GetLogger("HealthCheckService")
        .Write(LogLevel::kError, 0, message, {}, error);
  } catch (...) {
    // Out of memory while logging: the snapshot is still returned.
  }
}

}  // namespace

SystemMetrics GetSystemMetrics() noexcept {
  SystemMetrics m;
  try {
    m.Timestamp = Clock::now();
    platform::ProcessFigures& os = platform::DefaultProcessFigures();
    FigureReader in;
    if (!FillOwnProcess(os, m, in) || !FillMachine(os, m, in) ||
        !FillHeap(os, m, in)) {
      LogFailure(in.status().error(), "Failed to collect system metrics");
    }
  } catch (const std::exception& e) {
    LogFailure(DescribeError(e), "Failed to collect system metrics");
  }
  return m;
}

ProcessMetrics GetProcessMetrics() noexcept {
  ProcessMetrics m;
  try {
    m.Timestamp = Clock::now();
    const auto entries = ProcessStateManager::GetAllProcesses();
    m.TotalProfiles = static_cast<int32_t>(entries.size());
    LivenessSnapshot look;  // one look at the process table for every row
    for (const auto& [name, entry] : entries) {
      m.Profiles.push_back(RowOf(*entry, look));
    }
    FillTotals(m);
  } catch (const std::exception& e) {
    LogFailure(DescribeError(e), "Failed to collect process metrics");
  }
  return m;
}

// Whole units of 1024 * 1024 bytes, with the remainder dropped: 1572864 bytes give 1.
int64_t ToMegabytes(int64_t bytes) { return bytes / (1024 * 1024); }

// Resolves to 100-nanosecond ticks and cuts off anything finer: 1.23456789 s is 12345678 ticks and
// returns 1.2345678. The result is negative when start lies after now.
double SecondsBetween(MetricsTime start, MetricsTime now) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  const Ticks ticks = std::chrono::duration_cast<Ticks>(now - start);
  return static_cast<double>(ticks.count()) / 10'000'000.0;
}

}  // namespace tovrik::HealthCheckService
