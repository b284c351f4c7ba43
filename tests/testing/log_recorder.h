// Records what the program logs, for tests that check log lines: while a
// LogRecorder lives it is the shared logging set-up of LoggerHelper (minimum
// level Debug), so every GetLogger call logs into it. A later recorder
// replaces an earlier one. Thread-safe.

#ifndef TOVRIK_TESTS_TESTING_LOG_RECORDER_H_
#define TOVRIK_TESTS_TESTING_LOG_RECORDER_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/logger.h"

namespace tovrik::test {

struct RecordedEntry {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::kInformation;
  std::string category;
  std::string message;
  std::string error;  // the attached error's text, or empty
};

class LogRecorder {
 public:
  LogRecorder();

  std::vector<RecordedEntry> Entries() const;
  // The messages of `category`, in order.
  std::vector<std::string> Messages(std::string_view category) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_LOG_RECORDER_H_
