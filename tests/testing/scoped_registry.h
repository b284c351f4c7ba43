// Leaves the process registry empty for the next test: every entry still
// registered when the guard goes away is removed (each removal is logged
// through whatever logging set-up is current then, so declare the guard
// after a RecordingLog to keep those lines out of the console).

#ifndef TOVRIK_TESTS_TESTING_SCOPED_REGISTRY_H_
#define TOVRIK_TESTS_TESTING_SCOPED_REGISTRY_H_

#include "supervision/process_state_manager.h"

namespace tovrik::test {

class ScopedRegistry {
 public:
  ScopedRegistry() = default;
  ~ScopedRegistry() {
    for (const auto& [name, state] : ProcessStateManager::GetAllProcesses()) {
      ProcessStateManager::UnregisterProcess(name);
    }
  }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SCOPED_REGISTRY_H_
