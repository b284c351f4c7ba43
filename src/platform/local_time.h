// Conversion of a time to the calendar fields of the local time zone, as
// the system's zone rules (TZ, the zone database) give them. Thread-safe;
// never throws.

#ifndef TOVRIK_PLATFORM_LOCAL_TIME_H_
#define TOVRIK_PLATFORM_LOCAL_TIME_H_

#include <ctime>

namespace tovrik::platform {

// The local calendar fields of `t` (seconds since 1970, UTC), with std::tm's
// meaning (tm_year counts from 1900, tm_mon from 0); every field 0 when the
// system cannot convert `t`.
std::tm LocalCalendarTime(std::time_t t);

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_LOCAL_TIME_H_
