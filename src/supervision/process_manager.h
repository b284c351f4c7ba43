// ProcessManager starts the program of a profile (downloading and unpacking
// its package first when the profile needs that), stops every process that
// matches a kill pattern, tells whether such a process runs, and updates a
// profile's program from a fresh package. Started
// programs are independent processes: no handle is kept, they are found
// again only through the kill pattern, and they outlive the manager. A
// successful start registers the program in the ProcessStateManager; every
// stop with a kill pattern unregisters it. No operation throws to its
// caller: start, stop and update answer with result records, liveness with
// false, a kill with 0. Holds no state and takes no lock: any operation may
// run on any thread at the same time, also on the same profile. Logs under
// "ProcessManager".

#ifndef TOVRIK_SUPERVISION_PROCESS_MANAGER_H_
#define TOVRIK_SUPERVISION_PROCESS_MANAGER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "config/process_profile.h"
#include "supervision/results.h"

namespace tovrik::ProcessManager {

// Starts the profile's program and registers it. Blocks until the start,
// a download included, has finished. A download may change the profile's
// Path, WorkingDirectory and LatestVersion in memory.
[[nodiscard]] ProcessStartResult StartProcessAsync(
    ProcessProfile& profile) noexcept;

// The blocking name of the same operation.
[[nodiscard]] inline ProcessStartResult StartProcess(
    ProcessProfile& profile) noexcept {
  return StartProcessAsync(profile);
}

// Ends every process matching the profile's KillPattern and removes the
// profile's registry entry. Without a kill pattern nothing is run or
// unregistered.
[[nodiscard]] ProcessStopResult StopProcess(
    const ProcessProfile& profile) noexcept;

// Whether a process matches `kill_pattern`, against a table read for this
// check alone (LivenessSnapshot shares one among many checks); false at once
// for an absent or empty pattern, and on any failure (logged at Error).
[[nodiscard]] bool IsProcessRunning(
    const std::optional<std::string>& kill_pattern) noexcept;

// Ends the processes matching `pattern` and returns how many were ended; 0
// on any failure (logged at Error).
[[nodiscard]] int32_t KillProcessesByPattern(
    const std::string& pattern) noexcept;

// Replaces the profile's program with a freshly downloaded package and
// starts it again: stops it (up to 3 rounds), deletes the old installation
// when version folders are off (the old executable is moved aside when the
// folder cannot go), downloads and unpacks ZipUrl under a version named by
// the UTC time, switches CurrentVersion with version folders on and prunes
// old ones, then starts. Without a ZipUrl it only stops and starts. A failed
// download ends it with the program left stopped ("Failed to download
// update: ..."); other failures are logged and it goes on. Blocks for its
// pauses (seconds) and the download. Changes the profile in memory only.
// Works through DefaultUpdateOps() (update_ops.h).
[[nodiscard]] ProcessUpdateResult UpdateProcessAsync(
    ProcessProfile& profile) noexcept;

}  // namespace tovrik::ProcessManager

#endif  // TOVRIK_SUPERVISION_PROCESS_MANAGER_H_
