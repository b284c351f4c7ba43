// The member names of every JSON object the system knows, in camel case, and
// the table that holds each one escaped and encoded once, ready to be copied
// into a body. The writer looks names up by enumerator (an array index), never
// by text. Ten names belong only to the internal profile and result types,
// which are never written. A JsonNameTable is built once by the type registry
// (AppJsonSerializerContext) and is immutable afterwards, so it is shared by
// all threads without locks. Building it throws only std::bad_alloc.

#ifndef TOVRIK_API_JSON_NAMES_H_
#define TOVRIK_API_JSON_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrik {

enum class JsonName : uint8_t {
  kService,
  kVersion,
  kEndpoints,
  kSuccess,
  kMessage,
  kTotalProfiles,
  kSuccessCount,
  kFailureCount,
  kResults,
  kError,
  kZipPath,
  kExtractPath,
  kExecutablePath,
  kProcesses,
  kName,
  kPath,
  kArguments,
  kWorkingDirectory,
  kKillPattern,
  kEnvironmentVariables,
  kProfileName,
  kTimestamp,
  kRunningProfiles,
  kFailedProfiles,
  kTotalRestarts,
  kTotalFailures,
  kProfiles,
  kZipUrl,
  kZipExtractPath,
  kExecutableRelativePath,
  kAutoDownloadOnStartup,
  kCurrentVersion,
  kLatestVersion,
  kUseVersionedFolders,
  kVersionRetentionCount,
  kProcessId,
  kProcessName,
  kIsRunning,
  kProcessesKilled,
  kProcessesStopped,
  kDownloadPath,
  kFromVersion,
  kToVersion,
  kHasArguments,
  kHasWorkingDirectory,
  kActuallyRunning,
  kStartTime,
  kLastHealthCheck,
  kLastFailure,
  kRestartCount,
  kUptimeSeconds,
  kWorkingSetMB,
  kPrivateMemoryMB,
  kVirtualMemoryMB,
  kThreadCount,
  kHandleCount,
  kTotalProcessorTimeMs,
  kUserProcessorTimeMs,
  kSystemUptime,
  kProcessorCount,
  kIs64BitProcess,
  kIs64BitOperatingSystem,
  kGen0Collections,
  kGen1Collections,
  kGen2Collections,
  kTotalMemoryMB,
  kSkipped,
  kErrors,
  kWarnings,
  kIsValid,
};

inline constexpr size_t kJsonNameCount =
    static_cast<size_t>(JsonName::kIsValid) + 1;

// The member name as written in a type's table ("processesKilled").
std::string_view JsonNameText(JsonName name);

class JsonNameTable {
 public:
  JsonNameTable();

  // The encoded member name for use after another member: `,"name":`.
  std::string_view AfterComma(JsonName name) const {
    return encoded_[static_cast<size_t>(name)];
  }
  // The encoded member name for the first member of an object: `"name":`.
  std::string_view First(JsonName name) const {
    return AfterComma(name).substr(1);
  }

 private:
  std::array<std::string, kJsonNameCount> encoded_;
};

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_NAMES_H_
