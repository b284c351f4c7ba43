#include "supervision/install_paths.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>
#include <filesystem>

#include "base/text.h"
#include "platform/path_text.h"

namespace tovrik::InstallPaths {

Result<std::string> BaseFolder(
    const std::string& services_root, const std::string& profile_name,
    const std::optional<std::string>& zip_extract_path) {
  if (zip_extract_path) return *zip_extract_path;
  if (!text::IsPlainName(profile_name)) {
    return Status::Error(
        "the profile name '" + profile_name +
        "' is not a plain folder name (empty, \".\", \"..\" or holding "
        "a path separator), so it cannot name a folder in the "
        "services root; set ZipExtractPath for it");
  }
  return Join(services_root, profile_name);
}

std::string ExtractionFolder(const std::string& base, bool versioned,
                             const std::string& version) {
  return versioned ? Join(base, version) : base;
}

std::string Join(const std::string& folder, const std::string& relative) {
  return platform::TextOf(platform::PathOf(folder) /
                          platform::PathOf(relative));
}

std::string VersionName(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  // Whole seconds only: 2024-03-05 07:08:09 UTC gives 20240305-070809, and two calls within one
  // second give the same name.
  return fmt::format("{:%Y%m%d-%H%M%S}", fmt::gmtime(t));
}

}  // namespace tovrik::InstallPaths
