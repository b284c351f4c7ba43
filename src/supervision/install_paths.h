// Where a profile's package goes: the base folder (ZipExtractPath, or a
// folder named after the profile in the services root) and the extraction
// folder inside it (one sub-folder per version, or the base folder itself).
// A profile name is only used as a folder of the services root when it is a
// plain name: not empty, not "." or "..", and without "/", "\" or NUL. Any
// other name would make the folder the root itself, its parent or some other
// folder, which a flat download deletes and pruning empties; such a base
// folder is refused instead. A version folder is named after the UTC time of
// its download. Pure functions; nothing throws beyond std::bad_alloc.

#ifndef TOVRIK_SUPERVISION_INSTALL_PATHS_H_
#define TOVRIK_SUPERVISION_INSTALL_PATHS_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tovrik::InstallPaths {

// `zip_extract_path` when present (empty text kept as it is), else
// `services_root` / `profile_name`; fails when that name is not plain.
Result<std::string> BaseFolder(
    const std::string& services_root, const std::string& profile_name,
    const std::optional<std::string>& zip_extract_path);

// `base` / `version` with version folders, else `base`. Joining follows the
// platform's rules: an absolute second part replaces the first.
std::string ExtractionFolder(const std::string& base, bool versioned,
                             const std::string& version);

// `folder` / `relative` by the same rules.
std::string Join(const std::string& folder, const std::string& relative);

// The version name of a download made at `time`: its UTC time as
// "yyyyMMdd-HHmmss".
std::string VersionName(std::chrono::system_clock::time_point time);

}  // namespace tovrik::InstallPaths

#endif  // TOVRIK_SUPERVISION_INSTALL_PATHS_H_
