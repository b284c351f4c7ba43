// ProcessStateManager keeps the process registry: one process-wide map from
// profile name (exactly as written, compared ordinally, so "Api" and "api"
// are two entries) to the ProcessState of the program last started for it.
// Starts register, stops unregister, the guardian records its checks and
// restarts, the metrics read a snapshot. The registry only records; whether
// a program runs is always decided by its kill pattern. It lives in memory
// for the life of the process. Each operation on the map is atomic and may
// run on any thread while others change it; entries are handed out as the
// shared objects themselves, so holders see later changes. Logs under
// "ProcessStateManager". Nothing throws beyond std::bad_alloc.

#ifndef TOVRIK_SUPERVISION_PROCESS_STATE_MANAGER_H_
#define TOVRIK_SUPERVISION_PROCESS_STATE_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "supervision/process_state.h"

namespace tovrik::ProcessStateManager {

// Puts a fresh entry (running, counters 0, start and check time now) under
// `profile_name`, replacing any entry already there.
void RegisterProcess(const std::string& profile_name, int32_t process_id,
                     const std::optional<std::string>& kill_pattern);

// Removes the entry under `profile_name`, if any (logged only then).
void UnregisterProcess(const std::string& profile_name);

// The entry under `profile_name`, or nullptr.
std::shared_ptr<ProcessState> GetProcessInfo(const std::string& profile_name);

// Records a guardian check on the entry, if any: a failed check counts up
// and stamps LastFailure, a successful one resets the count.
void UpdateHealthCheck(const std::string& profile_name, bool running);

// Adds 1 to the entry's RestartCount, if any.
void IncrementRestartCount(const std::string& profile_name);

// A copy of the map holding the same entry objects; later additions and
// removals do not show in it.
std::map<std::string, std::shared_ptr<ProcessState>> GetAllProcesses();

}  // namespace tovrik::ProcessStateManager

#endif  // TOVRIK_SUPERVISION_PROCESS_STATE_MANAGER_H_
