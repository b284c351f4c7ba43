#include "supervision/kill_pattern.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "config/logger_helper.h"

namespace tovrik::ProcessManager {
namespace {

const platform::ProcessTable& TableOf(
    const platform::ProcessTableResult& table) {
  if (!table.ok()) throw std::runtime_error(table.error());
  return *table;
}

}  // namespace

bool IsRunningIn(const platform::ProcessTableResult& table,
                 const std::string& pattern) {
  return platform::AnyProcessMatches(TableOf(table), pattern);
}

int32_t KillProcessesUnix(const std::string& pattern) {
  platform::ProcessControl& control = platform::DefaultProcessControl();
  const std::vector<int32_t> found =
      platform::MatchingProcesses(TableOf(control.ReadTable()), pattern);
  bool delivered = false;
  for (int32_t pid : found) delivered |= control.Terminate(pid);
  if (!delivered) return 0;
  const auto count = static_cast<int32_t>(found.size());
  LoggerHelper::GetLogger("ProcessManager")
      .Information(
          "Killed {ProcessCount} processes matching pattern '{Pattern}'", count,
          pattern);
  return count;
}

int32_t KillProcessesWindows(const std::string& pattern) {
  platform::ProcessControl& control = platform::DefaultProcessControl();
  const std::vector<int32_t> found =
      platform::MatchingProcesses(TableOf(control.ReadTable()), pattern);
  int32_t stopped = 0;
  std::string errors;
  for (int32_t pid : found) {
    const std::string reason = control.TerminateWithReason(pid);
    if (reason.empty()) {
      ++stopped;
      continue;
    }
    if (!errors.empty()) errors += '\n';
    errors += "Cannot stop process " + std::to_string(pid) + ": " + reason;
  }
  const Logger log = LoggerHelper::GetLogger("ProcessManager");
  if (!errors.empty()) log.Warning("PowerShell error: {Error}", errors);
  log.Information("Killed {KilledCount} processes matching pattern '{Pattern}'",
                  stopped, pattern);
  return stopped;
}

}  // namespace tovrik::ProcessManager
