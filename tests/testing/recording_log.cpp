#include "testing/recording_log.h"

#include "config/console_log_sink.h"
#include "config/logger.h"
#include "config/logger_helper.h"

namespace tovrik::test {
namespace {

std::string Describe(const RecordedEntry& e) {
  std::string line =
      std::string(LevelTag(e.level)) + "|" + e.category + "|" + e.message;
  if (!e.error.empty()) line += "|" + e.error;
  return line;
}

}  // namespace

RecordingLog::RecordingLog()
    : sink_(std::make_shared<RecordingSink>()),
      previous_(LoggerHelper::GetSharedFactory()) {
  LoggerHelper::SetSharedFactory(
      std::make_shared<const LoggerFactory>(sink_, LogLevel::kDebug));
}

RecordingLog::~RecordingLog() { LoggerHelper::SetSharedFactory(previous_); }

std::vector<std::string> RecordingLog::Entries() const {
  std::vector<std::string> out;
  for (const RecordedEntry& e : sink_->entries()) out.push_back(Describe(e));
  return out;
}

std::vector<std::string> RecordingLog::Entries(
    const std::string& category) const {
  std::vector<std::string> out;
  for (const RecordedEntry& e : sink_->entries()) {
    if (e.category == category) out.push_back(Describe(e));
  }
  return out;
}

std::vector<std::string> RecordingLog::Messages(
    std::string_view category) const {
  std::vector<std::string> out;
  for (const RecordedEntry& e : sink_->entries()) {
    if (e.category == category) out.push_back(e.message);
  }
  return out;
}

void RecordingLog::Clear() { sink_->Clear(); }

}  // namespace tovrik::test
