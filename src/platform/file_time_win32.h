// FILETIME values (100-nanosecond ticks since 1601-01-01 UTC) as
// system_clock time points and as durations. Internal to
// platform/*_win32.cpp; pure.

#ifndef TOVRIK_PLATFORM_FILE_TIME_WIN32_H_
#define TOVRIK_PLATFORM_FILE_TIME_WIN32_H_

#include <chrono>
#include <cstdint>

namespace tovrik::platform {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
inline constexpr int64_t kFileTimeEpochOffset = 116444736000000000;

using FileTimeTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// The 64-bit tick count of a FILETIME's two halves.
inline constexpr uint64_t FileTimeValue(uint32_t low, uint32_t high) {
  return (uint64_t{high} << 32) | low;
}

inline std::chrono::system_clock::time_point TimePointOfFileTime(
    uint64_t ticks) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          FileTimeTicks(static_cast<int64_t>(ticks) - kFileTimeEpochOffset)));
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILE_TIME_WIN32_H_
