// Reads the LOG_LEVEL setting of the server: "info" in any letter case is
// Information; otherwise the value, with surrounding white space ignored,
// must be a level name (Trace, Debug, Information, Warning, Error,
// Critical, None) in any letter case or a level number from 0 to 6.
// Pure; never throws beyond std::bad_alloc.

#ifndef TOVRIK_SERVER_LOG_LEVEL_H_
#define TOVRIK_SERVER_LOG_LEVEL_H_

#include <optional>
#include <string_view>

#include "config/logger.h"

namespace tovrik::server {

// The level `value` names, or nothing when it names none.
std::optional<LogLevel> ParseLogLevel(std::string_view value);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_LOG_LEVEL_H_
