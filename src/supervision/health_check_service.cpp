#include "supervision/health_check_service.h"

#include <exception>
#include <memory>
#include <ratio>
#include <stdexcept>
#include <string>
#include <utility>

#include "config/logger_helper.h"
#include "platform/process_figures.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/process_state_manager.h"

namespace tovrik::HealthCheckService {
namespace {

using Clock = std::chrono::system_clock;

// The figure's value; a failed figure ends the snapshot with its error.
template <typename T>
T Require(Result<T> figure) {
  if (!figure.ok()) throw std::runtime_error(figure.error());
  return std::move(figure).value();
}

void FillOwnProcess(platform::ProcessFigures& os, SystemMetrics& m) {
  m.ProcessId = os.ProcessId();
  m.ProcessName = Require(os.ProcessName());
  m.StartTime = Require(os.StartTime());
  const platform::MemoryFigures memory = Require(os.Memory());
  m.WorkingSetMB = ToMegabytes(Require(memory.working_set_bytes));
  m.PrivateMemoryMB = ToMegabytes(Require(memory.private_bytes));
  m.VirtualMemoryMB = ToMegabytes(Require(memory.virtual_bytes));
  m.ThreadCount = Require(memory.thread_count);
  m.HandleCount = Require(os.OpenDescriptorCount());
  const platform::ProcessorTimes times = Require(os.Times());
  m.TotalProcessorTimeMs = times.total_ms;
  m.UserProcessorTimeMs = times.user_ms;
}

void FillMachine(platform::ProcessFigures& os, SystemMetrics& m) {
  m.SystemUptime = Require(os.SystemUptime());
  m.ProcessorCount = Require(os.AvailableProcessorCount());
  m.Is64BitProcess = os.Is64BitProcess();
  m.Is64BitOperatingSystem = Require(os.Is64BitOperatingSystem());
}

void FillHeap(platform::ProcessFigures& os, SystemMetrics& m) {
  m.Gen0Collections = 0;  // malloc collects nothing (see health_metrics.h)
  m.Gen1Collections = 0;
  m.Gen2Collections = 0;
  m.TotalMemoryMB = ToMegabytes(Require(os.HeapBytesInUse()));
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
    ++(row.IsRunning ? m.RunningProfiles : m.FailedProfiles);
    m.TotalRestarts += row.RestartCount;
    m.TotalFailures += row.FailureCount;
  }
}

void LogFailure(const std::exception& e, std::string_view message) noexcept {
  try {
    LoggerHelper::GetLogger("HealthCheckService")
        .LogError(LogLevel::kError, e, message);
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
    FillOwnProcess(os, m);
    FillMachine(os, m);
    FillHeap(os, m);
  } catch (const std::exception& e) {
    LogFailure(e, "Failed to collect system metrics");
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
    LogFailure(e, "Failed to collect process metrics");
  }
  return m;
}

int64_t ToMegabytes(int64_t bytes) { return bytes / (1024 * 1024); }

double SecondsBetween(MetricsTime start, MetricsTime now) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  const Ticks ticks = std::chrono::duration_cast<Ticks>(now - start);
  return static_cast<double>(ticks.count()) / 10'000'000.0;
}

}  // namespace tovrik::HealthCheckService
