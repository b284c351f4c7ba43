#include "config/configuration_validation.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/env_loader.h"
#include "config/env_syntax.h"
#include "config/logger.h"
#include "config/profile_loader.h"
#include "config/settings.h"
#include "platform/conventions.h"
#include "platform/files.h"

namespace tovrik::EnvLoader {
namespace {

constexpr size_t kMaxNameLength = 100;
constexpr size_t kMaxArgumentsLength = 1000;
constexpr int kMaxKillPatternWildcards = 3;
// Matched anywhere inside a lower-cased key, so these must stay lower case; "API_KEY" matches
// through "key", and so does "MONKEY".
constexpr std::string_view kSensitiveWords[] = {"password", "secret", "key",
                                                "token"};

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

[[maybe_unused]]  // by the Unix checks only
bool EndsWith(std::string_view s, std::string_view end) {
  // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
  // than the ending, making substr throw.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether the file could start by its interpreter line or its place, where
// the system needs one; adds the warning that says why not, or why it could
// not be told.
void CheckExecutable(const std::string& prefix, const std::string& path,
                     ValidationResult& result) {
  Result<uint64_t> size = platform::FileSize(path);
  if (!size.ok()) {
    result.Warnings.push_back(
        prefix + " could not validate executable: " + size.error());
    return;
  }
  if (*size == 0) {
    result.Warnings.push_back(prefix + " executable file is empty: " + path);
  }
  if (!platform::ScriptsNeedInterpreterLine()) return;
  if (Contains(path, "/bin/") || EndsWith(path, ".sh")) return;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr std::string_view kShebang = "#!/";
  Result<std::string> head =
      platform::ReadFileStart(path, kBom.size() + kShebang.size());
  if (!head.ok()) {
    result.Warnings.push_back(
        prefix + " could not validate executable: " + head.error());
    return;
  }
  std::string_view text = *head;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  if (text.substr(0, kShebang.size()) != kShebang) {
    result.Warnings.push_back(
        prefix + " may not be executable on Unix systems: " + path);
  }
}

void CheckEnvironmentKeys(const std::string& prefix,
                          const EnvironmentMap& variables,
                          ValidationResult& result) {
  for (const auto& [key, value] : variables) {
    if (text::IsBlank(key)) {
      result.Errors.push_back(prefix +
                              " has environment variable with empty key");
    }
    if (key.find_first_of("=;") != std::string::npos) {
      result.Errors.push_back(
          prefix +
          " environment variable key contains invalid characters: " + key);
    }
    const std::string lower = text::ToLowerInvariant(key);
    for (std::string_view word : kSensitiveWords) {
      if (Contains(lower, word)) {
        result.Warnings.push_back(
            prefix +
            " may contain sensitive data in environment variable: " + key);
        break;
      }
    }
  }
}

// "info" in any letter case, a level name, or any integer.
bool NamesLogLevel(std::string_view value) {
  // The number is not checked against a range here, so " 7 " passes once trimmed.
  return text::ToLowerInvariant(value) == "info" ||
         LogLevelByName(value).has_value() ||
         EnvSyntax::ParseInt32(text::Trim(value)).has_value();
}

}  // namespace

ValidationResult ValidateConfiguration() noexcept {
  // Declared outside both try blocks so that messages gathered before an exception are still
  // returned.
  ValidationResult result;
  try {
    // Two levels are needed because building the failure message can itself throw, and an
    // exception leaving this noexcept function would terminate the program.
    try {
      const ProcessProfiles profiles = LoadProcessProfiles();
      if (profiles.Profiles.empty()) {
        result.Errors.push_back("No process profiles configured");
      } else {
        for (const auto& [key, profile] : profiles.Profiles) {
          ValidateProfile(*profile, result);
        }
      }
      // Skipped when loading or checking a profile throws, but still run when the table is empty.
      ValidateGlobalConfiguration(result);
    } catch (const std::exception& e) {
      result.Errors.push_back(std::string("Configuration validation failed: ") +
                              e.what());
    } catch (...) {
      result.Errors.push_back("Configuration validation failed: unknown error");
    }
  } catch (...) {
    // Only the report of the failure itself could not be made.
  }
  return result;
}

void ValidateProfile(const ProcessProfile& profile, ValidationResult& result) {
  const std::string name = profile.Name.Get();
  const std::string prefix = "Profile '" + name + "'";
  if (text::IsBlank(name)) {
    result.Errors.push_back("Profile name cannot be empty");
  } else if (text::Utf16Length(name) > kMaxNameLength) {
    result.Warnings.push_back("Profile name '" + name +
                              "' is very long (>100 characters)");
  }

  const std::string path = profile.Path.Get();
  if (text::IsBlank(path)) {
    result.Errors.push_back(prefix + " must have a path specified");
  } else if (!platform::IsRegularFile(path)) {
    result.Warnings.push_back(prefix + " path does not exist: " + path);
  } else {
    CheckExecutable(prefix, path, result);
  }

  const std::optional<std::string> folder = profile.WorkingDirectory.Get();
  if (!text::IsBlankOrAbsent(folder) && !platform::IsDirectory(*folder)) {
    result.Warnings.push_back(prefix +
                              " working directory does not exist: " + *folder);
  }

  const std::optional<std::string> pattern = profile.KillPattern.Get();
  if (text::IsBlankOrAbsent(pattern)) {
    result.Warnings.push_back(
        prefix + " has no kill pattern - process monitoring will be disabled");
  } else if (std::count(pattern->begin(), pattern->end(), '*') >
             kMaxKillPatternWildcards) {
    result.Warnings.push_back(
        prefix +
        " kill pattern has many wildcards, may be too broad: " + *pattern);
  }

  if (const std::optional<EnvironmentMap> variables =
          profile.EnvironmentVariables.Get()) {
    CheckEnvironmentKeys(prefix, *variables, result);
  }

  const std::optional<std::string> arguments = profile.Arguments.Get();
  if (!text::IsBlankOrAbsent(arguments) &&
      text::Utf16Length(*arguments) > kMaxArgumentsLength) {
    result.Warnings.push_back(prefix +
                              " has very long arguments (>1000 characters)");
  }
}

void ValidateGlobalConfiguration(ValidationResult& result) {
  if (Settings::kApiHost.Read() == "0.0.0.0") {
    result.Warnings.push_back(
        "API host is set to 0.0.0.0 (all interfaces) - consider security "
        "implications");
  }
  const int32_t port = Settings::kApiPort.Read();
  if (port < 1024 || port > 65535) {
    result.Errors.push_back("API port " + std::to_string(port) +
                            " is invalid (must be between 1024-65535)");
  }

  const bool guardian = Settings::kGuardianEnabled.Read();
  const int32_t interval = Settings::kGuardianMonitorIntervalMs.Read();
  const int32_t attempts = Settings::kGuardianMaxRestartAttempts.Read();
  const int32_t cooldown = Settings::kGuardianRestartCooldownMinutes.Read();
  if (guardian) {
    if (interval < 1000) {
      result.Warnings.push_back("Guardian monitor interval " +
                                std::to_string(interval) +
                                "ms is very short - may impact performance");
    }
    if (interval > 60000) {
      result.Warnings.push_back(
          "Guardian monitor interval " + std::to_string(interval) +
          "ms is very long - processes may stay down longer");
    }
    if (attempts <= 0) {
      result.Errors.push_back(
          "Guardian max restart attempts must be positive, got: " +
          std::to_string(attempts));
    }
    if (attempts > 10) {
      result.Warnings.push_back("Guardian max restart attempts " +
                                std::to_string(attempts) +
                                " is very high - may cause restart loops");
    }
    if (cooldown <= 0) {
      result.Errors.push_back(
          "Guardian restart cooldown must be positive, got: " +
          std::to_string(cooldown));
    }
  }

  const std::string level = Settings::kLogLevel.Read();
  if (!NamesLogLevel(level)) {
    result.Errors.push_back(
        "Invalid log level: " + level +
        ". Valid values: Trace, Debug, Information, Warning, "
        "Error, Critical");
  }
  const int32_t file_size = Settings::kLogMaxFileSizeMb.Read();
  if (file_size <= 0) {
    result.Errors.push_back("Log max file size must be positive, got: " +
                            std::to_string(file_size));
  }
  const int32_t files = Settings::kLogMaxFiles.Read();
  if (files <= 0) {
    result.Errors.push_back("Log max files must be positive, got: " +
                            std::to_string(files));
  }
}

}  // namespace tovrik::EnvLoader
