#include "supervision/process_manager.h"

#include <exception>

#include "config/logger_helper.h"
#include "platform/files.h"
#include "platform/process_table.h"
#include "platform/spawn.h"
#include "supervision/kill_pattern.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/process_downloader.h"
#include "supervision/process_state_manager.h"
#include "supervision/start_info.h"

namespace tovrik::ProcessManager {
namespace {

Logger GetLogger() { return LoggerHelper::GetLogger("ProcessManager"); }

// Steps of a start; a failure fills result.Error and returns false.
bool EnsureDownloaded(ProcessProfile& profile, ProcessStartResult& result) {
  if (!ProcessDownloader::NeedsDownload(profile)) return true;
  GetLogger().Information("Process {Name} needs to be downloaded first",
                          profile.Name.Get());
  // No version is given, so the package is named after the current UTC time.
  DownloadResult download =
      ProcessDownloader::DownloadAndExtractAsync(profile, std::nullopt);
  if (download.Success) return true;
  result.Error = "Failed to download process: " + download.Error.value_or("");
  return false;
}

void Start(ProcessProfile& profile, ProcessStartResult& result) {
  if (!EnsureDownloaded(profile, result)) return;
  const std::string path = profile.Path.Get();
  if (!platform::IsRegularFile(path)) {
    result.Error = "Executable not found: " + path;
    return;
  }
  Result<int32_t> spawned =
      platform::SpawnDetached(CreateProcessStartInfo(profile));
  if (!spawned.ok()) {
    result.Error = spawned.error();
    return;
  }
  if (*spawned <= 0) {
    result.Error = "Failed to start process";
    return;
  }
  ProcessStateManager::RegisterProcess(result.ProfileName, *spawned,
                                       profile.KillPattern.Get());
  // Read after registering: a program that has already ended fails the
  // start here while its registry entry stays.
  Result<std::string> name = platform::ReadProcessName(*spawned);
  if (!name.ok()) {
    result.Error = name.error();
    return;
  }
  result.Success = true;
  result.ProcessId = *spawned;
  result.ProcessName = std::move(name).value();
}

}  // namespace

ProcessStartResult StartProcessAsync(ProcessProfile& profile) noexcept {
  ProcessStartResult result;
  try {
    result.ProfileName = profile.Name.Get();
    Start(profile, result);
  } catch (const std::exception& e) {
    // Clears what Start may have filled in, so a failure carries no pid or name. A registry entry
    // already made is not taken back.
    result.Success = false;
    result.ProcessId = 0;
    result.ProcessName.reset();
    result.Error = e.what();
  }
  return result;
}

ProcessStopResult StopProcess(const ProcessProfile& profile) noexcept {
  ProcessStopResult result;
  try {
    result.ProfileName = profile.Name.Get();
    std::optional<std::string> pattern = profile.KillPattern.Get();
    if (!pattern || pattern->empty()) {
      result.Error = "KillPattern is required for process management";
      return result;
    }
    const int32_t killed = KillProcessesByPattern(*pattern);
    // Runs whatever the count, so the entry of a program that ended by itself goes too. In that
    // case killed is 0 and the result is a failure, though the entry is gone.
    ProcessStateManager::UnregisterProcess(result.ProfileName);
    result.Success = killed > 0;
    result.ProcessesKilled = killed;
    if (killed == 0) {
      result.Error = "No processes found matching pattern '" + *pattern + "'";
    }
  } catch (const std::exception& e) {
    result.Success = false;
    result.ProcessesKilled = 0;
    result.Error = e.what();
  }
  return result;
}

bool IsProcessRunning(const std::optional<std::string>& kill_pattern) noexcept {
  return LivenessSnapshot().IsProcessRunning(kill_pattern);
}

int32_t KillProcessesByPattern(const std::string& pattern) noexcept {
  try {
    GetLogger().Information("Killing processes matching pattern: {Pattern}",
                            pattern);
    if (platform::kKillReporting == platform::KillReporting::kStopProcess) {
      return KillProcessesWindows(pattern);
    }
    return KillProcessesUnix(pattern);
  } catch (const std::exception& e) {
    GetLogger().LogError(LogLevel::kError, e,
                         "Failed to kill processes by pattern '{Pattern}'",
                         pattern);
    return 0;
  }
}

}  // namespace tovrik::ProcessManager
