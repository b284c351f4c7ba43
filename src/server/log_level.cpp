#include "server/log_level.h"

#include <string>

#include "config/text.h"

namespace tovrik::server {

std::optional<LogLevel> ParseLogLevel(std::string_view value) {
  if (text::ToLowerInvariant(value) == "info") return LogLevel::kInformation;
  const std::string word = text::ToLowerInvariant(text::Trim(value));
  constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"trace", LogLevel::kTrace},     {"debug", LogLevel::kDebug},
      {"information", LogLevel::kInformation},
      {"warning", LogLevel::kWarning}, {"error", LogLevel::kError},
      {"critical", LogLevel::kCritical}, {"none", LogLevel::kNone},
  };
  for (const auto& [name, level] : kNames) {
    if (word == name) return level;
  }
  if (word.size() == 1 && word[0] >= '0' && word[0] <= '6') {
    return static_cast<LogLevel>(word[0] - '0');
  }
  return std::nullopt;
}

}  // namespace tovrik::server
