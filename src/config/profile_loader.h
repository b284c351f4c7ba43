// Builds the profile table from the numbered PROCESS_<n>_ settings (n from 1
// to 100, ending at the first number without a profile), and reads the
// small "KEY=value;KEY2=value2" syntax of a profile's extra environment
// variables. Settings are read through EnvLoader, so profile keys may also
// come from the process environment. Logs under "EnvLoader"; never fails.

#ifndef TOVRIK_CONFIG_PROFILE_LOADER_H_
#define TOVRIK_CONFIG_PROFILE_LOADER_H_

#include <optional>
#include <string_view>

#include "config/process_profile.h"

namespace tovrik::EnvLoader {

// A new table built from the settings as they stand now.
ProcessProfiles LoadProcessProfiles();

// A table without profiles.
ProcessProfiles GetDefaultProfiles();

// The map of an _ENV text; absent for blank text or one without entries.
std::optional<EnvironmentMap> ParseEnvironmentVariables(
    std::optional<std::string_view> text);

}  // namespace tovrik::EnvLoader

#endif  // TOVRIK_CONFIG_PROFILE_LOADER_H_
