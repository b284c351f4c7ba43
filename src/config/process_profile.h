// ProcessProfile is the configuration of one managed program; ProcessProfiles
// is the table of them, keyed by the lower-cased profile name in the order the
// names were first added. Profiles are shared between request handlers and
// the guardian, and process control changes some fields in memory while
// others read them, so every field is a Guarded value read and written whole
// (`profile.Path.Get()`, `profile.Path.Set(...)`). Plain data otherwise: no
// operation here throws beyond std::bad_alloc.

#ifndef TOVRIK_CONFIG_PROCESS_PROFILE_H_
#define TOVRIK_CONFIG_PROCESS_PROFILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "base/ordered_map.h"

namespace tovrik {

// Extra environment variables of a program, in the order of their keys.
using EnvironmentMap = OrderedMap<std::string>;

struct ProcessProfile {
  Guarded<std::string> Name;                      // as written
  Guarded<std::string> Path;                      // executable to start
  Guarded<std::optional<std::string>> Arguments;  // one command-line text
  Guarded<std::optional<std::string>> WorkingDirectory;
  Guarded<std::optional<std::string>> KillPattern;  // matched by pgrep -f
  Guarded<std::optional<EnvironmentMap>> EnvironmentVariables;
  Guarded<std::optional<std::string>> ZipUrl;  // package to download
  Guarded<std::optional<std::string>> ZipExtractPath;
  Guarded<std::optional<std::string>> ExecutableRelativePath;
  Guarded<bool> AutoDownloadOnStartup{true};  // carried, never consulted
  Guarded<std::optional<std::string>> CurrentVersion;
  Guarded<std::optional<std::string>> LatestVersion;  // set by downloads only
  Guarded<bool> UseVersionedFolders{true};
  Guarded<int32_t> VersionRetentionCount{3};  // version folders kept
  // Pins the downloaded archive to this SHA-256 (hex) when set.
  Guarded<std::optional<std::string>> ZipSha256;
};

struct ProcessProfiles {
  // Lower-cased name to profile, in first-insertion order.
  OrderedMap<std::shared_ptr<ProcessProfile>> Profiles;

  // The profile whose lower-cased name is `name` lower-cased, or nullptr.
  std::shared_ptr<ProcessProfile> Find(std::string_view name) const;
};

}  // namespace tovrik

#endif  // TOVRIK_CONFIG_PROCESS_PROFILE_H_
