#include "supervision/process_guardian.h"
#include "supervision/process_manager.h"
#include "supervision/process_state_manager.h"

namespace tovrik {
namespace {

// The guardian's operations on the real process manager and registry.
class ProcessControlOps : public GuardianOps {
 public:
  platform::ProcessTableResult ReadProcessTable() override {
    return platform::DefaultProcessControl().ReadTable();
  }
  ProcessStartResult StartProcess(ProcessProfile& profile) override {
    return ProcessManager::StartProcess(profile);
  }
  void UpdateHealthCheck(const std::string& name, bool running) override {
    ProcessStateManager::UpdateHealthCheck(name, running);
  }
  bool IsRegistered(const std::string& name) override {
    return ProcessStateManager::GetProcessInfo(name) != nullptr;
  }
  void IncrementRestartCount(const std::string& name) override {
    ProcessStateManager::IncrementRestartCount(name);
  }
};

}  // namespace

// Built at the first call, also under concurrent first calls, and kept until the program exits, so
// a guardian can hold the reference for its whole life.
GuardianOps& DefaultGuardianOps() {
  static ProcessControlOps ops;
  return ops;
}

}  // namespace tovrik
