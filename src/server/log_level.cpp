#include "server/log_level.h"

#include <string>

#include "base/text.h"

namespace tovrik::server {

std::optional<LogLevel> ParseLogLevel(std::string_view value) {
  if (text::ToLowerInvariant(value) == "info") return LogLevel::kInformation;
  if (std::optional<LogLevel> named = LogLevelByName(value)) return named;
  const std::string_view word = text::Trim(value);
  if (word.size() == 1 && word[0] >= '0' && word[0] <= '6') {
    // Relies on enumerators numbered 0 to 6.
    return static_cast<LogLevel>(word[0] - '0');
  }
  return std::nullopt;
}

}  // namespace tovrik::server
