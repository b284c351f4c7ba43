/*
 * Converts through localtime_s, whose nonzero return leads to zeroed fields.
 */
#include "platform/local_time.h"

namespace tovrik::platform {

std::tm LocalCalendarTime(std::time_t t) {
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) tm = std::tm{};
  return tm;
}

}  // namespace tovrik::platform
