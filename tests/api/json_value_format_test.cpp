/*
 * Checks the text that three formatters produce for doubles, points in time and durations. Small
 * helpers give each formatter a buffer of kMaxFormattedValueLength and turn the result into a
 * string, which table-driven tests compare with the expected text. The last test feeds in the
 * extreme values, so that buffer size has to hold the widest forms as well.
 */
#include "api/json_value_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <string>

namespace tovrik {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The formatter's result marks where the text ends, so the string does not depend on a terminating
// null in the buffer. Time and Duration below work the same way.
std::string Double(double value) {
  char buffer[kMaxFormattedValueLength];
  return std::string(buffer, FormatJsonDouble(value, buffer));
}

std::string Time(system_clock::time_point time) {
  char buffer[kMaxFormattedValueLength];
  return std::string(buffer, FormatJsonTime(time, buffer));
}

std::string Duration(nanoseconds d) {
  char buffer[kMaxFormattedValueLength];
  return std::string(buffer, FormatJsonDuration(d, buffer));
}

TEST(JsonValueFormatTest, DoublesUseTheShortestRoundTripText) {
  struct Case {
    double value;
    std::string_view want;
  };
  // To trace the limit for large values: 1e15 has 16 integer digits but one significant digit, and
  // 16 exceeds 15, so it becomes 1E+15. 1234567890123456 has 16 of both and stays plain. Exponents
  // have a sign, except that of a negative one is its minus, and at least two digits.
  const Case kCases[] = {
      {12.5, "12.5"},
      {2000, "2000"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {-12.5, "-12.5"},
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {1234.5678, "1234.5678"},
      // Small magnitudes: plain down to 0.0001, the exponent form below it.
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-05"},
      {0.000099, "9.9E-05"},
      {-0.00001, "-1E-05"},
      {1.5e-7, "1.5E-07"},
      {5e-324, "5E-324"},
      // Large magnitudes: plain while the integer digits are at most the
      // larger of 15 and the significant digits.
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {1234567890123456.0, "1234567890123456"},
      {12345678901234567.0, "12345678901234568"},
      {1e16, "1E+16"},
      {123456789012345678.0, "1.2345678901234568E+17"},
      {-1e15, "-1E+15"},
      {1e100, "1E+100"},
      {DBL_MAX, "1.7976931348623157E+308"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "want " << c.want);
    EXPECT_EQ(c.want, Double(c.value));
  }
}

TEST(JsonValueFormatTest, TimesCarryUpToSevenFractionDigitsAndZ) {
  const sys_days day = 2025y / August / 20;
  const system_clock::time_point second = day + 10h + 15min + 30s;
  struct Case {
    system_clock::time_point time;
    std::string_view want;
  };
  // The rows with 100 ns steps need a system_clock that counts in nanoseconds, since chrono does
  // not convert implicitly to a coarser integer clock. The row just before the epoch requires
  // rounding down to the earlier second: -100 ns belongs to 23:59:59 of the previous day, with
  // fraction .9999999.
  const Case kCases[] = {
      {second + 123ms, "2025-08-20T10:15:30.123Z"},
      {second, "2025-08-20T10:15:30Z"},
      {second + 100ns, "2025-08-20T10:15:30.0000001Z"},
      {second + 99ns, "2025-08-20T10:15:30Z"},  // below 100 ns is dropped
      {second + 9999999 * 100ns, "2025-08-20T10:15:30.9999999Z"},
      {second + 120us, "2025-08-20T10:15:30.00012Z"},
      {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
      {system_clock::time_point{} - 100ns, "1969-12-31T23:59:59.9999999Z"},
      {sys_days{2024y / February / 29} + 23h + 59min + 59s,
       "2024-02-29T23:59:59Z"},
      {sys_days{2000y / January / 1}, "2000-01-01T00:00:00Z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "want " << c.want);
    EXPECT_EQ(c.want, Time(c.time));
  }
}

TEST(JsonValueFormatTest, DurationsShowDaysAndFractionOnlyWhenPresent) {
  struct Case {
    nanoseconds duration;
    std::string_view want;
  };
  // The fraction is either absent or seven digits long, and 99 ns counts as absent. A negative
  // duration is a minus sign followed by the text of its magnitude.
  const Case kCases[] = {
      {days(3) + 4h + 5min + 6s + 789ms, "3.04:05:06.7890000"},
      {42min + 17s, "00:42:17"},
      {days(1), "1.00:00:00"},
      {0ns, "00:00:00"},
      {100ns, "00:00:00.0000001"},
      {99ns, "00:00:00"},
      {23h + 59min + 59s + 999999900ns, "23:59:59.9999999"},
      {days(400) + 1s, "400.00:00:01"},
      {-(1s + 500ms), "-00:00:01.5000000"},
      {-days(2), "-2.00:00:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "want " << c.want);
    EXPECT_EQ(c.want, Duration(c.duration));
  }
}

TEST(JsonValueFormatTest, ExtremesFitTheBuffer) {
  // The widest form each kind can take stays within kMaxFormattedValueLength.
  EXPECT_EQ("-1.7976931348623157E+308", Double(-DBL_MAX));
  EXPECT_EQ("-2.2250738585072014E-308", Double(-2.2250738585072014e-308));
  // The magnitude of this value does not fit in a signed 64-bit count, so it cannot simply be
  // negated. Its 9223372036 whole seconds are 106751 days and 85636 seconds, which is 23:47:16.
  EXPECT_EQ("-106751.23:47:16.8547758", Duration(nanoseconds::min()));
  EXPECT_EQ("2262-04-11T23:47:16.8547758Z",
            Time(system_clock::time_point::max()));
  // Before the epoch the fraction counts up from the earlier second: 1 - 0.854775808 is
  // 0.145224192, cut to .1452241.
  EXPECT_EQ("1677-09-21T00:12:43.1452241Z",
            Time(system_clock::time_point::min()));
}

}  // namespace
}  // namespace tovrik
