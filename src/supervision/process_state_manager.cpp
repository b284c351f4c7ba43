/*
 * Keeps one map of shared entries behind one mutex, both built on first use. The mutex covers
 * finding, adding, removing and copying map entries; the fields of an entry are written outside
 * it, through their own Guarded values. Health and restart updates therefore fetch the entry
 * through GetProcessInfo first, then write to the shared object, and do nothing when the name is
 * not registered.
 */
#include "supervision/process_state_manager.h"

#include <mutex>
#include <utility>

#include "config/logger_helper.h"

namespace tovrik::ProcessStateManager {
namespace {

using Registry = std::map<std::string, std::shared_ptr<ProcessState>>;

// A function-local static is initialised once, even when several threads make the first call
// together.
std::mutex& RegistryMutex() {
  static std::mutex mu;
  return mu;
}
Registry& Entries() {  // guarded by RegistryMutex()
  static Registry entries;
  return entries;
}

ProcessState::TimePoint Now() { return std::chrono::system_clock::now(); }

}  // namespace

void RegisterProcess(const std::string& profile_name, int32_t process_id,
                     const std::optional<std::string>& kill_pattern) {
  // The entry is filled before it enters the map, so no lookup can find it half set.
  auto entry = std::make_shared<ProcessState>();
  entry->ProfileName.Set(profile_name);
  entry->ProcessId.Set(process_id);
  entry->KillPattern.Set(kill_pattern);
  entry->StartTime.Set(Now());
  entry->LastHealthCheck.Set(Now());
  entry->IsRunning.Set(true);
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Entries().insert_or_assign(profile_name, std::move(entry));
  }
  LoggerHelper::GetLogger("ProcessStateManager")
      .Information("Registered process '{ProfileName}' with PID {ProcessId}",
                   profile_name, process_id);
}

void UnregisterProcess(const std::string& profile_name) {
  std::shared_ptr<ProcessState> removed;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Entries().find(profile_name);
    if (it == Entries().end()) return;
    // Taking the pointer out keeps the entry alive past the erase, so its process id can be logged
    // after the lock is released.
    removed = std::move(it->second);
    Entries().erase(it);
  }
  LoggerHelper::GetLogger("ProcessStateManager")
      .Information("Unregistered process '{ProfileName}' with PID {ProcessId}",
                   profile_name, removed->ProcessId.Get());
}

std::shared_ptr<ProcessState> GetProcessInfo(const std::string& profile_name) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Entries().find(profile_name);
  return it == Entries().end() ? nullptr : it->second;
}

void UpdateHealthCheck(const std::string& profile_name, bool running) {
  std::shared_ptr<ProcessState> entry = GetProcessInfo(profile_name);
  if (!entry) return;
  entry->LastHealthCheck.Set(Now());
  entry->IsRunning.Set(running);
  if (running) {
    entry->FailureCount.Set(0);
  } else {
    // Fail, fail, success takes the count through 1, 2, 0, while LastFailure keeps the time of the
    // second failure.
    entry->FailureCount.Set(entry->FailureCount.Get() + 1);
    entry->LastFailure.Set(Now());
  }
}

void IncrementRestartCount(const std::string& profile_name) {
  std::shared_ptr<ProcessState> entry = GetProcessInfo(profile_name);
  if (entry) entry->RestartCount.Set(entry->RestartCount.Get() + 1);
}

Registry GetAllProcesses() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // The copy is complete before the lock is released.
  return Entries();
}

}  // namespace tovrik::ProcessStateManager
