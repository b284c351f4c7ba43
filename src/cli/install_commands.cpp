#include "cli/install_commands.h"

#include <exception>

#include "cli/profile_commands.h"
#include "config/profile_loader.h"
#include "config/profile_management_service.h"
#include "platform/files.h"

namespace tovrik::CliHandler {
namespace {

constexpr std::string_view kInstallUsage =
    "Usage: tovrik install <name> <path> [--args=<arguments>] "
    "[--workdir=<directory>] [--pattern=<kill-pattern>] "
    "[--env=<key=value;key2=value2>]";

// The option's value; a missing option counts as empty text.
std::string OptionText(const CliCommand& command, const std::string& key) {
  auto it = command.Options.find(key);
  return it == command.Options.end() ? std::string() : it->second;
}

// Makes a missing option and an empty one alike: "--args=" and no --args both leave the field
// unset. A bare "--args" at the end of the line differs, since the parser gives it the text
// "true".
std::optional<std::string> UnlessEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Reads Args[0] and Args[1] unchecked, so the caller must have made sure that there are at least
// two.
ProcessProfile ProfileFrom(const CliCommand& command, CliConsole& console) {
  ProcessProfile profile;
  profile.Name.Set(command.Args[0]);
  profile.Path.Set(command.Args[1]);
  profile.Arguments.Set(UnlessEmpty(OptionText(command, "args")));
  profile.WorkingDirectory.Set(UnlessEmpty(OptionText(command, "workdir")));
  profile.KillPattern.Set(UnlessEmpty(OptionText(command, "pattern")));
  profile.EnvironmentVariables.Set(
      ParseEnvironmentVariables(OptionText(command, "env"), console));
  return profile;
}

int Report(const ProfileOperationResult& result, CliConsole& console) {
  console.WriteLine((result.Success ? "✅ " : "❌ ") + result.Message);
  return result.Success ? 0 : 1;
}

}  // namespace

std::optional<EnvironmentMap> ParseEnvironmentVariables(const std::string& text,
                                                        CliConsole& console) {
  // Caught here and not left to HandleCommand, because an exception passing through would abort
  // the whole install with exit code 1.
  try {
    return EnvLoader::ParseEnvironmentVariables(text);
  } catch (const std::exception& e) {
    console.WriteLine("Failed to parse environment variables: " + text + " - " +
                      e.what());
    return std::nullopt;
  }
}

int HandleInstall(const CliCommand& command,
                  const ProcessProfiles& /*profiles*/, CliConsole& console) {
  if (command.Args.size() < 2) {
    console.WriteLine(kInstallUsage);
    return 1;
  }
  const std::string& path = command.Args[1];
  if (!platform::IsRegularFile(path)) {
    console.WriteLine("Error: Executable not found: " + path);
    return 1;
  }
  ProcessProfile profile = ProfileFrom(command, console);
  ProfileOperationResult result =
      ProfileManagementService::InstallProfile(profile);
  if (Report(result, console) != 0) return 1;
  WriteProfileDetails(profile, console);
  return 0;
}

int HandleRemove(const CliCommand& command, const ProcessProfiles& /*profiles*/,
                 CliConsole& console) {
  if (command.Args.empty()) {
    console.WriteLine("Usage: tovrik remove <name>");
    return 1;
  }
  return Report(ProfileManagementService::UninstallProfile(command.Args[0]),
                console);
}

}  // namespace tovrik::CliHandler
