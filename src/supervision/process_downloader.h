// ProcessDownloader installs a profile's program from its ZIP package: it
// downloads the package named by ZipUrl into the services root, unpacks it
// into the profile's extraction folder (flat, or one sub-folder per
// version), makes the executable executable, and points the profile's Path,
// WorkingDirectory and LatestVersion at the result, in memory only. It also
// tells whether a profile needs a download before a start, and prunes old
// version folders. No operation fails to its caller. Logs under
// "ProcessDownloader". Thread-safe: the download client and the services
// root are set up once, at first use.

#ifndef TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_
#define TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_

#include <optional>
#include <string>

#include "config/process_profile.h"
#include "supervision/results.h"

namespace tovrik::ProcessDownloader {

// The services root as configured now: SERVICES_DOWNLOAD_PATH when set and
// not empty, else "/opt/services" ("C:/services" on Windows).
std::string GetDefaultServicesPath();

// The services root fixed at first use.
const std::string& DefaultServicesPath();

// Whether `profile` must be downloaded before it can be started.
bool NeedsDownload(const ProcessProfile& profile) noexcept;

// Downloads and unpacks the profile's package. `version` absent or empty
// names the version after the current UTC time ("yyyyMMdd-HHmmss").
DownloadResult DownloadAndExtractAsync(
    ProcessProfile& profile, std::optional<std::string> version) noexcept;

// Adds execute permission to `path` (chmod run directly); warns on failure.
void MakeExecutableAsync(const std::string& path) noexcept;

// Deletes the version folders beyond the profile's retention count,
// keeping `current_version` when its folder exists.
void CleanupOldVersions(const ProcessProfile& profile,
                        const std::string& current_version) noexcept;

}  // namespace tovrik::ProcessDownloader

#endif  // TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_
