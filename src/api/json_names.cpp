/*
 * Keeps the member-name texts in one array and builds from it the encoded table that JsonWriter
 * copies from. Texts and enumerators are joined by position alone: entry i belongs to the
 * enumerator with value i, so a new name has to go at the same place in both lists. One entry too
 * few would still compile and leave an empty text at the end; one too many would not compile.
 */
#include "api/json_names.h"

#include "api/json_escape.h"

namespace tovrik {
namespace {

// In the order of the JsonName enumerators.
constexpr std::array<std::string_view, kJsonNameCount> kNameTexts = {
    "service",
    "version",
    "endpoints",
    "success",
    "message",
    "totalProfiles",
    "successCount",
    "failureCount",
    "results",
    "error",
    "zipPath",
    "extractPath",
    "executablePath",
    "processes",
    "name",
    "path",
    "arguments",
    "workingDirectory",
    "killPattern",
    "environmentVariables",
    "profileName",
    "timestamp",
    "runningProfiles",
    "failedProfiles",
    "totalRestarts",
    "totalFailures",
    "profiles",
    "zipUrl",
    "zipExtractPath",
    "executableRelativePath",
    "autoDownloadOnStartup",
    "currentVersion",
    "latestVersion",
    "useVersionedFolders",
    "versionRetentionCount",
    "processId",
    "processName",
    "isRunning",
    "processesKilled",
    "processesStopped",
    "downloadPath",
    "fromVersion",
    "toVersion",
    "hasArguments",
    "hasWorkingDirectory",
    "actuallyRunning",
    "startTime",
    "lastHealthCheck",
    "lastFailure",
    "restartCount",
    "uptimeSeconds",
    "workingSetMB",
    "privateMemoryMB",
    "virtualMemoryMB",
    "threadCount",
    "handleCount",
    "totalProcessorTimeMs",
    "userProcessorTimeMs",
    "systemUptime",
    "processorCount",
    "is64BitProcess",
    "is64BitOperatingSystem",
    "gen0Collections",
    "gen1Collections",
    "gen2Collections",
    "totalMemoryMB",
    "skipped",
    "errors",
    "warnings",
    "isValid",
};

}  // namespace

std::string_view JsonNameText(JsonName name) {
  return kNameTexts[static_cast<size_t>(name)];
}

// Stores each name with its leading comma, so one string serves both positions: version is kept as
// ,"version": and First() hands out the same bytes without the comma.
JsonNameTable::JsonNameTable() {
  for (size_t i = 0; i < kJsonNameCount; ++i) {
    encoded_[i] = ",\"" + EscapeJsonText(kNameTexts[i]) + "\":";
  }
}

}  // namespace tovrik
