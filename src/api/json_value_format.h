// The text forms of the JSON values that are not plain text: doubles, times
// and durations. Each function writes at a caller-given buffer (no quotes) and
// returns the end of what it wrote; JsonWriter puts the quotes around times
// and durations. Pure functions: thread-safe and never throwing.

#ifndef TOVRIK_API_JSON_VALUE_FORMAT_H_
#define TOVRIK_API_JSON_VALUE_FORMAT_H_

#include <chrono>
#include <cstddef>
#include <string_view>

namespace tovrik {

// Room that each function below needs at most.
inline constexpr size_t kMaxFormattedValueLength = 32;

// The shortest decimal text that reads back as `value`: no point for a whole
// value (2000), no trailing zeros (12.5), a leading minus for negative values
// (-0 included). The exponent form (1E-05, 1.5E+20: the letter E, a sign, at
// least two exponent digits) is used only when the magnitude is below 0.0001
// or when the plain form would need more integer digits than the larger of 15
// and the number of significant digits. REQUIRES: std::isfinite(value).
char* FormatJsonDouble(double value, char* out) noexcept;

// yyyy-MM-ddTHH:mm:ss, then "." and the sub-second part in 100 ns units with
// trailing zeros cut (one to seven digits) when it is not zero, then "Z".
// Finer parts than 100 ns are dropped (rounded towards the past).
// REQUIRES: a year from 1 to 9999 (every nanosecond system_clock time is).
char* FormatJsonTime(std::chrono::system_clock::time_point time,
                     char* out) noexcept;

// The time that was never set; it carries no time zone, so no "Z".
inline constexpr std::string_view kJsonZeroTime = "0001-01-01T00:00:00";

// [-][d.]hh:mm:ss[.fffffff]: days and a point only when there is at least one
// whole day, exactly seven digits of 100 ns only when the sub-second part is
// not zero. Finer parts than 100 ns are dropped (towards zero).
char* FormatJsonDuration(std::chrono::nanoseconds duration, char* out) noexcept;

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_VALUE_FORMAT_H_
