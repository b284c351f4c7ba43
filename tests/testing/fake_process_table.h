// A ProcessControl for tests: answers every read with the processes the test
// has put in it (or with a failure it has set), counts the reads, records
// every request to end a process and lets it succeed (the process then
// leaves the table) or fail for chosen pids. Installs itself as the
// process-wide control while it lives. Thread-safe.

#ifndef TOVRIK_TESTS_TESTING_FAKE_PROCESS_TABLE_H_
#define TOVRIK_TESTS_TESTING_FAKE_PROCESS_TABLE_H_

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/process_table.h"

namespace tovrik::test {

class FakeProcessControl : public platform::ProcessControl {
 public:
  FakeProcessControl() : scope_(*this) {}

  platform::ProcessTableResult ReadTable() noexcept override {
    std::lock_guard<std::mutex> lock(mu_);
    ++reads_;
    if (!read_error_.empty()) return Status::Error(read_error_);
    platform::ProcessTable r;
    r.processes = processes_;
    return r;
  }

  bool Terminate(int32_t pid) noexcept override {
    std::lock_guard<std::mutex> lock(mu_);
    terminated_.push_back(pid);
    if (refused_.count(pid) > 0) return false;
    std::erase_if(processes_, [&](const auto& p) { return p.pid == pid; });
    return true;
  }

  // Adds a process with `command_line`.
  void Add(int32_t pid, std::string command_line) {
    std::lock_guard<std::mutex> lock(mu_);
    processes_.push_back({pid, std::move(command_line), {}});
  }
  // Every later read fails with `error` (none when it is empty).
  void FailReads(std::string error) {
    std::lock_guard<std::mutex> lock(mu_);
    read_error_ = std::move(error);
  }
  // Requests to end `pid` are not delivered.
  void Refuse(int32_t pid) {
    std::lock_guard<std::mutex> lock(mu_);
    refused_.insert(pid);
  }

  int reads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return reads_;
  }
  std::vector<int32_t> terminated() const {
    std::lock_guard<std::mutex> lock(mu_);
    return terminated_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<platform::ProcessEntry> processes_;  // guarded by mu_
  std::string read_error_;                         // guarded by mu_
  std::set<int32_t> refused_;                      // guarded by mu_
  int reads_ = 0;                                  // guarded by mu_
  std::vector<int32_t> terminated_;                // guarded by mu_
  platform::ScopedProcessControl scope_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_FAKE_PROCESS_TABLE_H_
