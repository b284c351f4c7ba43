#include "supervision/process_downloader.h"

#include "config/env_loader.h"

namespace tovrik::ProcessDownloader {

std::string GetDefaultServicesPath() {
  std::optional<std::string> value = EnvLoader::Get("SERVICES_DOWNLOAD_PATH");
  if (value && !value->empty()) return *value;
  return "/opt/services";
}

const std::string& DefaultServicesPath() {
  static const std::string root = GetDefaultServicesPath();
  return root;
}

bool NeedsDownload(const ProcessProfile& /*profile*/) noexcept { return false; }

DownloadResult DownloadAndExtractAsync(
    ProcessProfile& profile, std::optional<std::string> /*version*/) noexcept {
  DownloadResult result;
  result.Error = "Error processing " + profile.Name.Get() +
                 ": downloads are not available in this build";
  return result;
}

void MakeExecutableAsync(const std::string& /*path*/) noexcept {}

void CleanupOldVersions(const ProcessProfile& /*profile*/,
                        const std::string& /*current_version*/) noexcept {}

}  // namespace tovrik::ProcessDownloader
