// A CommandRunner for tests: records every command it is given and answers
// from a script of results, in order (a plain successful run with no output
// once the script is used up). Installs itself as the process-wide runner
// while it lives. Thread-safe.

#ifndef TOVRIK_TESTS_TESTING_FAKE_COMMAND_RUNNER_H_
#define TOVRIK_TESTS_TESTING_FAKE_COMMAND_RUNNER_H_

#include <deque>
#include <mutex>
#include <vector>

#include "platform/command.h"

namespace tovrik::test {

class FakeCommandRunner : public platform::CommandRunner {
 public:
  FakeCommandRunner() : scope_(*this) {}

  platform::CommandResult Run(
      const platform::Command& command) noexcept override {
    std::lock_guard<std::mutex> lock(mu_);
    commands_.push_back(command);
    if (script_.empty()) return Exited(0, "");
    platform::CommandResult r = script_.front();
    script_.pop_front();
    return r;
  }

  // Queues the answer to the next unanswered command.
  void Answer(platform::CommandResult result) {
    std::lock_guard<std::mutex> lock(mu_);
    script_.push_back(std::move(result));
  }

  std::vector<platform::Command> commands() const {
    std::lock_guard<std::mutex> lock(mu_);
    return commands_;
  }

  static platform::CommandResult Exited(int code, std::string output) {
    platform::CommandResult r;
    r.success = true;
    r.exit_code = code;
    r.output = std::move(output);
    return r;
  }
  static platform::CommandResult NotStarted(std::string error) {
    platform::CommandResult r;
    r.error = std::move(error);
    return r;
  }

 private:
  mutable std::mutex mu_;
  std::vector<platform::Command> commands_;     // guarded by mu_
  std::deque<platform::CommandResult> script_;  // guarded by mu_
  platform::ScopedCommandRunner scope_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_FAKE_COMMAND_RUNNER_H_
