// Checks the configuration as this process sees it: every profile of a
// fresh profile table and the global settings, reporting what is wrong
// (errors) and what is suspicious (warnings). Settings are read at each call;
// only the file system is looked at, nothing is changed. Messages name
// environment variable keys, never their values. Thread-safe.

#ifndef TOVRIK_CONFIG_CONFIGURATION_VALIDATION_H_
#define TOVRIK_CONFIG_CONFIGURATION_VALIDATION_H_

#include "config/process_profile.h"
#include "config/validation_result.h"

namespace tovrik::EnvLoader {

// The whole check. Never fails: a failure becomes the error
// "Configuration validation failed: <reason>" after what was found before.
ValidationResult ValidateConfiguration() noexcept;

// Adds the messages of one profile to `result`.
void ValidateProfile(const ProcessProfile& profile, ValidationResult& result);

// Adds the messages of the global settings to `result`.
void ValidateGlobalConfiguration(ValidationResult& result);

}  // namespace tovrik::EnvLoader

#endif  // TOVRIK_CONFIG_CONFIGURATION_VALIDATION_H_
