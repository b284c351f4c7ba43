// A log sink that keeps every entry in memory, for tests that assert on
// log lines, and a helper that makes a logger writing into one.

#ifndef TOVRIK_TESTS_TESTING_RECORDING_SINK_H_
#define TOVRIK_TESTS_TESTING_RECORDING_SINK_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/logger.h"

namespace tovrik::test {

struct RecordedEntry {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::kInformation;
  std::string category;
  int event_id = 0;
  std::string message;
  std::string error;  // the attached error's text, or empty
};

class RecordingSink : public LogSink {
 public:
  void Write(const LogEntry& e) noexcept override {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back({e.time, e.level, std::string(e.category), e.event_id,
                        std::string(e.message), std::string(e.error)});
  }
  std::vector<RecordedEntry> entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }
  // The messages in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const RecordedEntry& e : entries()) out.push_back(e.message);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<RecordedEntry> entries_;
};

// A logger of `category` writing into `sink` at every level.
inline Logger RecordingLogger(std::shared_ptr<RecordingSink> sink,
                              std::string category,
                              LogLevel minimum = LogLevel::kTrace) {
  auto factory =
      std::make_shared<const LoggerFactory>(std::move(sink), minimum);
  return factory->CreateLogger(std::move(category));
}

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_RECORDING_SINK_H_
