// Fails a test that leaves process-wide state changed for the tests after
// it in the same process: the environment block, the settings table, the
// process registry, the shared logging set-up or the current folder. The state
// is taken when each test starts and compared when it ends (after its fixture
// is gone), and the failure names what changed, so a leak shows at the test
// that caused it rather than at a later test that trips over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/env_loader.h"
#include "config/logger_helper.h"
#include "platform/environment.h"
#include "supervision/process_state_manager.h"

namespace tovrik::test {
namespace {

struct ProcessWideState {
  std::vector<std::string> environment;  // "NAME=value", sorted
  std::vector<std::string> settings;     // "KEY=value", table order
  std::vector<std::string> registry;     // profile names
  const LoggerFactory* logging = nullptr;
  std::string current_folder;

  static ProcessWideState Now() {
    ProcessWideState s;
    s.environment = platform::EnvironmentSnapshot();
    std::sort(s.environment.begin(), s.environment.end());
    for (const auto& [key, value] : EnvLoader::LoadedVariables()) {
      s.settings.push_back(key + "=" + value);
    }
    for (const auto& [name, state] : ProcessStateManager::GetAllProcesses()) {
      s.registry.push_back(name);
    }
    s.logging = LoggerHelper::GetSharedFactory().get();
    std::error_code ec;
    s.current_folder = std::filesystem::current_path(ec).string();
    return s;
  }
};

// "+entry" for each entry only in `after`, "-entry" for each only in
// `before`; both sorted.
std::string Difference(std::vector<std::string> before,
                       std::vector<std::string> after) {
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  std::vector<std::string> gone, added;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  std::string text;
  for (const std::string& e : added) text += " +" + e.substr(0, 80);
  for (const std::string& e : gone) text += " -" + e.substr(0, 80);
  return text;
}

class LeakCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    before_ = ProcessWideState::Now();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    const ProcessWideState after = ProcessWideState::Now();
    if (after.environment != before_.environment) {
      ADD_FAILURE() << "the test left the environment changed:"
                    << Difference(before_.environment, after.environment);
    }
    if (after.settings != before_.settings) {
      ADD_FAILURE() << "the test left the settings table changed:"
                    << Difference(before_.settings, after.settings);
    }
    if (after.registry != before_.registry) {
      ADD_FAILURE() << "the test left the process registry changed:"
                    << Difference(before_.registry, after.registry);
    }
    if (after.logging != before_.logging) {
      ADD_FAILURE() << "the test left another shared logging set-up in place";
    }
    if (after.current_folder != before_.current_folder) {
      ADD_FAILURE() << "the test left the current folder at "
                    << after.current_folder;
    }
  }

 private:
  ProcessWideState before_;
};

// Registered before main(): the listeners outlive every test.
[[maybe_unused]] const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return true;
}();

}  // namespace
}  // namespace tovrik::test
