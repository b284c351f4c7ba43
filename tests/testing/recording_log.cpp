#include "testing/recording_log.h"

#include <mutex>

#include "config/logger.h"
#include "config/logger_helper.h"

namespace tovrik::test {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kTrace:
      return "trce";
    case LogLevel::kDebug:
      return "dbug";
    case LogLevel::kInformation:
      return "info";
    case LogLevel::kWarning:
      return "warn";
    case LogLevel::kError:
      return "fail";
    case LogLevel::kCritical:
      return "crit";
    case LogLevel::kNone:
      break;
  }
  return "none";
}

}  // namespace

class RecordingLog::Sink : public LogSink {
 public:
  void Write(const LogEntry& e) noexcept override {
    std::string line = std::string(LevelName(e.level)) + "|" +
                       std::string(e.category) + "|" + std::string(e.message);
    if (!e.error.empty()) line += "|" + std::string(e.error);
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back({std::string(e.category), std::move(line)});
  }
  std::vector<std::string> Entries(const std::string* category) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (const auto& [c, line] : entries_) {
      if (category == nullptr || c == *category) out.push_back(line);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> entries_;  // guarded by mu_
};

RecordingLog::RecordingLog() : sink_(std::make_shared<Sink>()) {
  LoggerHelper::SetSharedFactory(
      std::make_shared<const LoggerFactory>(sink_, LogLevel::kDebug));
}

RecordingLog::~RecordingLog() { LoggerHelper::SetSharedFactory(nullptr); }

std::vector<std::string> RecordingLog::Entries() const {
  return sink_->Entries(nullptr);
}

std::vector<std::string> RecordingLog::Entries(
    const std::string& category) const {
  return sink_->Entries(&category);
}

void RecordingLog::Clear() { sink_->Clear(); }

}  // namespace tovrik::test
