/*
 * Turns doubles, times and durations into their JSON text without allocating. A double goes
 * through std::to_chars once for its shortest digits, which are then laid out in plain or exponent
 * form. Times and durations are both reduced to whole 100 ns ticks and split by integer
 * arithmetic, so they share the clock and fraction writers. The room at the output pointer is not
 * checked here; it has to be there before the call.
 */
#include "api/json_value_format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ratio>

namespace tovrik {
namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;

// The shortest round-trip digits of a double and its decimal exponent:
// |value| = d1.d2d3... x 10^exponent.
struct ShortestDigits {
  bool negative = false;
  // The shortest round-trip form of a double has at most 17 significant digits, so 20 places are
  // enough.
  char digits[20];
  int count = 0;
  int exponent = 0;
};

// Takes the scientific text apart: 12.5 is printed as 1.25e+01 and gives the digits 125, count 3
// and exponent 1. Zero gives the single digit 0 with exponent 0 and so ends up in the plain form.
ShortestDigits Decompose(double value) {
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, value,
                              std::chars_format::scientific);
  ShortestDigits d;
  const char* p = text;
  if (*p == '-') d.negative = true, ++p;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  ++p;  // past 'e'; std::from_chars accepts no '+'
  const bool negative_exponent = *p == '-';
  ++p;
  std::from_chars(p, result.ptr, d.exponent);
  if (negative_exponent) d.exponent = -d.exponent;
  return d;
}

char* WriteExponentForm(const ShortestDigits& d, char* out) {
  *out++ = d.digits[0];
  if (d.count > 1) {
    *out++ = '.';
    out = std::copy(d.digits + 1, d.digits + d.count, out);
  }
  *out++ = 'E';
  *out++ = d.exponent < 0 ? '-' : '+';
  const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

// Places the point by the exponent: 0.00125 (digits 125, exponent -3) gets two zeros after "0.",
// 2000 (digit 2, exponent 3) is padded with three zeros, and 12.5 is split after two digits.
char* WritePlainForm(const ShortestDigits& d, char* out) {
  if (d.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -d.exponent - 1, '0');
    return std::copy(d.digits, d.digits + d.count, out);
  }
  const int integer_digits = d.exponent + 1;
  if (d.count <= integer_digits) {
    out = std::copy(d.digits, d.digits + d.count, out);
    return std::fill_n(out, integer_digits - d.count, '0');
  }
  out = std::copy(d.digits, d.digits + integer_digits, out);
  *out++ = '.';
  return std::copy(d.digits + integer_digits, d.digits + d.count, out);
}

char* Write2(int value, char* out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Needs a count from 0 to below one day, because Write2 can show two digits only.
char* WriteClock(int64_t ticks_of_day, char* out) {
  const int64_t seconds = ticks_of_day / kTicksPerSecond;
  out = Write2(static_cast<int>(seconds / 3600), out);
  *out++ = ':';
  out = Write2(static_cast<int>(seconds / 60 % 60), out);
  *out++ = ':';
  return Write2(static_cast<int>(seconds % 60), out);
}

// Seven digits of the 100 ns part; `trim` cuts trailing zeros.
char* WriteFraction(int64_t fraction, bool trim, char* out) {
  *out++ = '.';
  char digits[7];
  for (int i = 6; i >= 0; --i, fraction /= 10) {
    digits[i] = static_cast<char>('0' + fraction % 10);
  }
  // Both callers pass a fraction other than zero, so trimming meets a nonzero digit before the
  // length reaches 0.
  int length = 7;
  while (trim && digits[length - 1] == '0') --length;
  return std::copy(digits, digits + length, out);
}

}  // namespace

char* FormatJsonDouble(double value, char* out) noexcept {
  const ShortestDigits d = Decompose(value);
  if (d.negative) *out++ = '-';
  // 1E+14 needs 15 integer digits and is written out; 1E+15 needs 16 and takes the exponent form.
  // 0.0001 has exponent -4 and is still plain.
  const bool exponent_form =
      d.exponent < -4 || d.exponent + 1 > std::max(15, d.count);
  return exponent_form ? WriteExponentForm(d, out) : WritePlainForm(d, out);
}

char* FormatJsonTime(std::chrono::system_clock::time_point time,
                     char* out) noexcept {
  // Rounding down, not towards zero, keeps times before 1970 right: one tick before the epoch
  // falls on day -1 with the time of day 23:59:59.9999999, never a negative one.
  const Ticks ticks = std::chrono::floor<Ticks>(time.time_since_epoch());
  const auto day = std::chrono::floor<std::chrono::days>(ticks);
  const std::chrono::year_month_day date{std::chrono::sys_days{day}};
  const int64_t ticks_of_day = (ticks - day).count();
  const int year = static_cast<int>(date.year());
  out = Write2(year / 100, out);
  out = Write2(year % 100, out);
  *out++ = '-';
  out = Write2(static_cast<int>(static_cast<unsigned>(date.month())), out);
  *out++ = '-';
  out = Write2(static_cast<int>(static_cast<unsigned>(date.day())), out);
  *out++ = 'T';
  out = WriteClock(ticks_of_day, out);
  const int64_t fraction = ticks_of_day % kTicksPerSecond;
  if (fraction != 0) out = WriteFraction(fraction, /*trim=*/true, out);
  *out++ = 'Z';
  return out;
}

char* FormatJsonDuration(std::chrono::nanoseconds duration,
                         char* out) noexcept {
  int64_t ticks = std::chrono::duration_cast<Ticks>(duration).count();
  // The negation cannot overflow, as ticks are nanoseconds divided by 100. A negative duration
  // shorter than one tick is already 0 here and gets no sign.
  if (ticks < 0) *out++ = '-', ticks = -ticks;
  // 26 h 3 min 4.5 s gives one day and the remainder 02:03:04, written as 1.02:03:04.5000000.
  const int64_t days = ticks / kTicksPerDay;
  if (days > 0) {
    out = std::to_chars(out, out + 20, days).ptr;
    *out++ = '.';
  }
  out = WriteClock(ticks % kTicksPerDay, out);
  const int64_t fraction = ticks % kTicksPerSecond;
  if (fraction != 0) out = WriteFraction(fraction, /*trim=*/false, out);
  return out;
}

}  // namespace tovrik
