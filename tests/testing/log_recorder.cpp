/*
 * Keeps log entries in memory by installing a private sink in the shared LoggerHelper set-up at
 * construction. Writers and readers meet at the sink's mutex: Write adds under it, and Entries and
 * Messages work on a copy taken under it.
 */
#include "testing/log_recorder.h"

#include <mutex>

#include "config/logger_helper.h"

namespace tovrik::test {

class LogRecorder::Sink : public LogSink {
 public:
  void Write(const LogEntry& e) noexcept override {
    std::lock_guard<std::mutex> lock(mu_);
    // The texts become owned strings, so a record does not depend on the entry's storage after
    // Write returns.
    entries_.push_back({e.time, e.level, std::string(e.category),
                        std::string(e.message), std::string(e.error)});
  }
  std::vector<RecordedEntry> Entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<RecordedEntry> entries_;  // guarded by mu_
};

LogRecorder::LogRecorder() : sink_(std::make_shared<Sink>()) {
  LoggerHelper::SetSharedFactory(
      std::make_shared<const LoggerFactory>(sink_, LogLevel::kDebug));
}

std::vector<RecordedEntry> LogRecorder::Entries() const {
  return sink_->Entries();
}

std::vector<std::string> LogRecorder::Messages(
    std::string_view category) const {
  std::vector<std::string> out;
  for (const RecordedEntry& e : sink_->Entries()) {
    if (e.category == category) out.push_back(e.message);
  }
  return out;
}

}  // namespace tovrik::test
