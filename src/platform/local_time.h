// The calendar time in the system's local time zone of a moment given in
// seconds since the epoch. Thread-safe (the re-entrant form of the system
// call on each system); never throws.

#ifndef TOVRIK_PLATFORM_LOCAL_TIME_H_
#define TOVRIK_PLATFORM_LOCAL_TIME_H_

#include <ctime>

namespace tovrik::platform {

// The local calendar time of `t`; all fields 0 when the system cannot
// convert it.
std::tm LocalCalendarTime(std::time_t t) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_LOCAL_TIME_H_
