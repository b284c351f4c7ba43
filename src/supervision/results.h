// The result records of process control. Start, stop, update and download
// never throw to their callers; each answers with one of these. A failure
// is always Success false with an Error text; the other fields say what was
// achieved. Created empty (texts absent, numbers 0, flags false), filled by
// the one operation that returns them, never changed afterwards. Plain data.

#ifndef TOVRIK_SUPERVISION_RESULTS_H_
#define TOVRIK_SUPERVISION_RESULTS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace tovrik {

struct ProcessStartResult {
  bool Success = false;
  int32_t ProcessId = 0;                   // 0 on every failure
  std::optional<std::string> ProcessName;  // as the system names the process
  std::string ProfileName;                 // the profile's Name, always
  std::optional<std::string> Error;        // absent exactly on success
};

struct ProcessStopResult {
  bool Success = false;  // at least one process was ended
  int32_t ProcessesKilled = 0;
  std::string ProfileName;
  std::optional<std::string> Error;
};

struct ProcessUpdateResult {
  bool Success = false;
  std::string ProfileName;
  int32_t ProcessId = 0;
  std::optional<std::string> ProcessName;
  int32_t ProcessesStopped = 0;
  std::optional<std::string> DownloadPath;
  std::optional<std::string> ExtractPath;
  std::optional<std::string> Error;
  std::optional<std::string> FromVersion;
  std::optional<std::string> ToVersion;
};

struct DownloadResult {
  bool Success = false;
  std::optional<std::string> Error;
  std::optional<std::string> ZipPath;         // the saved archive
  std::optional<std::string> ExtractPath;     // the folder unpacked into
  std::optional<std::string> ExecutablePath;  // Path after the download
  std::optional<std::string> Version;         // version name used
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_RESULTS_H_
