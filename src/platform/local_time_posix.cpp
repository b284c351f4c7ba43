/*
 * Fills a caller-owned struct with localtime_r and clears it on failure.
 */
#include "platform/local_time.h"

namespace tovrik::platform {

std::tm LocalCalendarTime(std::time_t t) {
  std::tm fields{};
  if (localtime_r(&t, &fields) == nullptr) fields = std::tm{};
  return fields;
}

}  // namespace tovrik::platform
