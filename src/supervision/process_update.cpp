// ProcessManager::UpdateProcessAsync: stop, clear the old installation,
// download, switch versions, start. Every step goes through UpdateOps, so
// that the pauses and the file work can be watched in tests.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>
#include <exception>

#include "config/logger_helper.h"
#include "supervision/install_paths.h"
#include "supervision/process_manager.h"  // declares UpdateProcessAsync
#include "supervision/update_ops.h"

namespace tovrik::ProcessManager {
namespace {

using std::chrono::milliseconds;

constexpr int kStopAttempts = 3;
constexpr milliseconds kKillPause{2000};
constexpr milliseconds kHandleReleasePause{3000};
constexpr int kRemovalAttempts = 5;
constexpr milliseconds kRemovalPause{2000};
constexpr int kMoveAttempts = 3;
constexpr milliseconds kMovePause{1000};

Logger GetLogger() { return LoggerHelper::GetLogger("ProcessManager"); }

// One update's profile, operations and log, and the result it fills.
struct Update {
  ProcessProfile& profile;
  const std::string& name;
  UpdateOps& ops;
  const Logger& log;
  ProcessUpdateResult& result;
};

// Ends the running instances, a few rounds at most; the total ended.
int32_t StopRunning(const Update& u) {
  const std::optional<std::string> pattern = u.profile.KillPattern.Get();
  if (!pattern || pattern->empty()) {
    u.log.Warning(
        "No kill pattern defined for {Name}, cannot stop existing processes",
        u.name);
    return 0;
  }
  u.log.Information("Stopping process {Name} before update", u.name);
  int32_t total = 0;
  for (int attempt = 1; attempt <= kStopAttempts; ++attempt) {
    const int32_t killed = u.ops.StopProcess(u.profile).ProcessesKilled;
    total += killed;
    if (killed <= 0) {
      if (attempt == 1)
        u.log.Information("No running processes found for {Name}", u.name);
      break;
    }
    u.log.Information("Kill attempt {Attempt}: Stopped {Count} processes",
                      attempt, killed);
    u.ops.Pause(kKillPause);
    if (!u.ops.IsProcessRunning(pattern)) {
      u.log.Information("All processes successfully terminated");
      break;
    }
    // Survivors of the last round do not hold the update up.
    if (attempt < kStopAttempts) {
      u.log.Warning(
          "Some processes still running, attempting to kill again...");
    }
  }
  return total;
}

// Deletes the installation folder, retrying while files are held; whether
// it went.
bool RemoveWithRetries(const Update& u, const std::string& folder) {
  for (int attempt = 1; attempt <= kRemovalAttempts; ++attempt) {
    u.log.Information(
        "Cleaning up old version at {Path} (attempt {Attempt}/{MaxRetries})",
        folder, attempt, kRemovalAttempts);
    const FolderRemoval removed = u.ops.RemoveFolder(folder);
    if (removed.status.ok()) {
      u.log.Information("Successfully cleaned up old version");
      return true;
    }
    if (attempt == kRemovalAttempts) {
      u.log.LogError(
          LogLevel::kWarning, removed.status,
          "Failed to clean up old version after {MaxRetries} attempts",
          kRemovalAttempts);
    } else if (removed.kind == FileError::kIo ||
               removed.kind == FileError::kAccessDenied) {
      // Files in use or locked may be let go: wait before the next attempt.
      u.log.Warning(removed.kind == FileError::kIo
                        ? "Cleanup attempt {Attempt} failed: {Message}. "
                          "Retrying in {Delay}ms..."
                        : "Cleanup attempt {Attempt} failed due to access: "
                          "{Message}. Retrying in {Delay}ms...",
                    attempt, removed.status.error(), kRemovalPause.count());
      u.ops.Pause(kRemovalPause);
    }
  }
  return false;
}

// Local time, to the second, as "yyyyMMddHHmmss".
std::string LocalStamp(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  return fmt::format("{:%Y%m%d%H%M%S}", fmt::localtime(t));
}

// Gets the old executable out of the way of the new one: renamed to a
// backup name, or deleted when it cannot be renamed.
void MoveExecutableAside(const Update& u, const std::string& executable) {
  for (int attempt = 1; attempt <= kMoveAttempts; ++attempt) {
    if (!u.ops.FileExists(executable)) continue;
    const std::string backup = executable + ".old_" + LocalStamp(u.ops.Now());
    if (u.ops.MoveNoReplace(executable, backup).ok()) {
      u.log.Information("Renamed old executable to {BackupPath}", backup);
      return;
    }
    if (attempt < kMoveAttempts) {
      u.ops.Pause(kMovePause);
      continue;
    }
    const Status deleted = u.ops.RemoveFile(executable);
    if (deleted.ok()) {
      u.log.Information("Deleted old executable at {Path}", executable);
    } else {
      u.log.LogError(LogLevel::kError, deleted,
                     "Failed to remove old executable, update may fail");
    }
  }
}

// Clears a flat installation before the new package is unpacked over it.
// Whatever fails here is logged and the update goes on.
void ClearOldInstallation(const Update& u) {
  const Result<std::string> base = InstallPaths::BaseFolder(
      u.ops.ServicesRoot(), u.name, u.profile.ZipExtractPath.Get());
  // A name that is no plain folder name forms no folder to delete; the
  // download refuses it with its own error.
  if (!base.ok() || !u.ops.FolderExists(*base)) return;
  if (RemoveWithRetries(u, *base)) return;
  const std::optional<std::string> relative =
      u.profile.ExecutableRelativePath.Get();
  if (!relative || relative->empty()) return;
  MoveExecutableAside(u, InstallPaths::Join(*base, *relative));
}

// Downloads the new package and records it; false when the download failed.
bool DownloadNewVersion(const Update& u, bool versioned) {
  const std::string version = InstallPaths::VersionName(u.ops.Now());
  DownloadResult d = u.ops.DownloadAndExtract(u.profile, version);
  if (!d.Success) {
    u.result.Success = false;
    u.result.Error = "Failed to download update: " + d.Error.value_or("");
    return false;
  }
  u.result.DownloadPath = d.ZipPath;
  u.result.ExtractPath = d.ExtractPath;
  if (versioned && d.Version) {
    u.profile.CurrentVersion.Set(d.Version);
    u.result.ToVersion = d.Version;
    u.log.Information(
        "Updated {Name} from version {FromVersion} to {ToVersion}", u.name,
        u.result.FromVersion.value_or("unknown"), *d.Version);
    u.ops.CleanupOldVersions(u.profile, *d.Version);
  }
  return true;
}

void StartUpdated(const Update& u) {
  ProcessStartResult s = u.ops.StartProcess(u.profile);
  if (!s.Success) {
    u.result.Success = false;
    u.result.Error = "Failed to start updated process: " + s.Error.value_or("");
    return;
  }
  u.result.Success = true;
  u.result.ProcessId = s.ProcessId;
  u.result.ProcessName = s.ProcessName;
  u.log.Information("Successfully updated and started {Name}", u.name);
}

void Run(const Update& u) {
  u.result.ProcessesStopped = StopRunning(u);
  if (u.result.ProcessesStopped > 0) {
    u.log.Information(
        "Stopped {Count} total processes, waiting for file handles to release",
        u.result.ProcessesStopped);
    u.ops.Pause(kHandleReleasePause);
  }
  const std::optional<std::string> url = u.profile.ZipUrl.Get();
  if (url && !url->empty()) {
    // With version folders the old ones stay, for rollback; pruning
    // follows the download.
    const bool versioned = u.profile.UseVersionedFolders.Get();
    if (!versioned) ClearOldInstallation(u);
    if (!DownloadNewVersion(u, versioned)) return;  // left stopped
  }
  StartUpdated(u);
}

}  // namespace

ProcessUpdateResult UpdateProcessAsync(ProcessProfile& profile) noexcept {
  ProcessUpdateResult result;
  try {
    result.ProfileName = profile.Name.Get();
    result.FromVersion = profile.CurrentVersion.Get();
    const Logger log = GetLogger();
    Run({profile, result.ProfileName, DefaultUpdateOps(), log, result});
  } catch (const std::exception& e) {
    try {
      result.Success = false;
      result.Error = std::string("Update failed: ") + e.what();
      GetLogger().LogError(LogLevel::kError, e,
                           "Failed to update process {Name}",
                           result.ProfileName);
    } catch (...) {
      // Out of memory again: the result carries what it could.
    }
  }
  return result;
}

}  // namespace tovrik::ProcessManager
