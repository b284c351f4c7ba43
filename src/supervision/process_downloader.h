// ProcessDownloader installs a profile's program from its ZIP package: it
// downloads the package named by ZipUrl into the services root, unpacks it
// into the profile's extraction folder (flat, or one sub-folder per
// version), makes the executable executable, and points the profile's Path,
// WorkingDirectory and LatestVersion at the result, in memory only. It also
// tells whether a profile needs a download before a start, and prunes old
// version folders.
//
// Downloaded code is never run unchecked: TLS is always verified, and a
// profile with ZipSha256 set only unpacks an archive of that digest. A
// profile name that is not a plain folder name never forms a folder of the
// services root (install_paths.h). No operation fails to its caller; every
// line is logged under "ProcessDownloader". Thread-safe: the download client
// and the services root are set up once, at first use, and concurrent
// downloads of one archive file are kept apart: the file stays taken until
// it is unpacked, and a later download of it fails.

#ifndef TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_
#define TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_

#include <optional>
#include <string>

#include "config/process_profile.h"
#include "supervision/results.h"

namespace tovrik::ProcessDownloader {

// The services root as configured now: SERVICES_DOWNLOAD_PATH when set and
// not empty (blanks count as set), else "/opt/services" ("C:/services" on
// Windows).
std::string GetDefaultServicesPath();

// The services root, computed once at first use (also under concurrent
// first use); later changes of the setting do not reach it.
std::string DefaultServicesPath();

// Forgets the services root, so that the next use computes it afresh
// (tests only).
void ResetServicesRootForTesting();

// Whether `profile` must be downloaded before it can be started: it has a
// ZipUrl, no file at Path, and no file at base folder /
// ExecutableRelativePath (version folders are not looked into).
bool NeedsDownload(const ProcessProfile& profile) noexcept;

// Downloads and unpacks the profile's package. `version` absent or empty
// names the version after the current UTC time ("yyyyMMdd-HHmmss"). On
// failure only Success and Error are set: "No ZIP URL specified", "HTTP
// error downloading <Name>: ..." for a failed request, "Error processing
// <Name>: ..." for anything else. What was done on disk before a failure
// stays. Blocks until the download and the unpacking have ended.
DownloadResult DownloadAndExtractAsync(
    ProcessProfile& profile, std::optional<std::string> version) noexcept;

// Adds execute permission to `path` by running chmod directly (no shell),
// the path as one argument; warns when that fails. Blocks until chmod ends.
void MakeExecutableAsync(const std::string& path) noexcept;

// Deletes the version folders beyond the profile's VersionRetentionCount,
// newest kept first, `current_version` kept when its folder exists. Does
// nothing with version folders off or a count <= 0; failures are logged.
void CleanupOldVersions(const ProcessProfile& profile,
                        const std::string& current_version) noexcept;

}  // namespace tovrik::ProcessDownloader

#endif  // TOVRIK_SUPERVISION_PROCESS_DOWNLOADER_H_
