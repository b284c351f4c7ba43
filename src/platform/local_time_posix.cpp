#include "platform/local_time.h"

namespace tovrik::platform {

std::tm LocalCalendarTime(std::time_t t) noexcept {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace tovrik::platform
