#include "server/profile_endpoints.h"

#include <exception>

#include "base/text.h"
#include "config/profile_management_service.h"
#include "platform/files.h"
#include "server/json_reply.h"

namespace tovrik::server {
namespace {

// The profile an installation request describes; other fields keep their
// defaults.
ProcessProfile ProfileFrom(const InstallProfileRequest& request) {
  ProcessProfile profile;
  // Name and path become empty strings when absent, whereas the optional fields below are passed
  // on as they are, so "not given" stays distinct from "empty".
  profile.Name.Set(request.Name().value_or(""));
  profile.Path.Set(request.Path().value_or(""));
  profile.Arguments.Set(request.Arguments());
  profile.WorkingDirectory.Set(request.WorkingDirectory());
  profile.KillPattern.Set(request.KillPattern());
  // Without a map in the request the profile keeps its default; an empty map in the request is
  // still set. A variable whose value is null is stored with an empty value.
  if (const auto& env = request.EnvironmentVariables()) {
    EnvironmentMap map;
    for (const auto& [key, value] : *env) map.Set(key, value.value_or(""));
    profile.EnvironmentVariables.Set(std::move(map));
  }
  return profile;
}

}  // namespace

Reply InstallProfileEndpoint(const InstallProfileRequest& request,
                             const Logger& logger) {
  const std::optional<std::string>& name = request.Name();
  try {
    if (text::IsBlankOrAbsent(name)) {
      return JsonReply(
          InstallProfileResponse(false, "Profile name is required",
                                 std::nullopt, "Name cannot be empty"),
          400);
    }
    const std::optional<std::string>& path = request.Path();
    if (text::IsBlankOrAbsent(path)) {
      return JsonReply(InstallProfileResponse(false, "Profile path is required",
                                              name, "Path cannot be empty"),
                       400);
    }
    if (path->rfind("http", 0) != 0 && !platform::IsRegularFile(*path)) {
      logger.Warning(
          "Executable not found at {Path}, but proceeding with installation",
          *path);
    }
    ProfileOperationResult result =
        ProfileManagementService::InstallProfile(ProfileFrom(request));
    if (result.Success) {
      logger.Information("Installed profile '{ProfileName}' via API", *name);
      return JsonReply(
          InstallProfileResponse(true, result.Message, name, std::nullopt));
    }
    logger.Warning("Failed to install profile '{ProfileName}': {Message}",
                   *name, result.Message);
    return JsonReply(InstallProfileResponse(false, "Failed to install profile",
                                            name, result.Message),
                     400);
  } catch (const std::exception& e) {
    logger.LogError(LogLevel::kError, e,
                    "Failed to install profile '{ProfileName}'", name);
    return JsonReply(InstallProfileResponse(false, "Unexpected error occurred",
                                            name, e.what()),
                     500);
  }
}

Reply UninstallProfileEndpoint(const std::string& profile_name,
                               const Logger& logger) {
  try {
    if (text::IsBlank(profile_name)) {
      return JsonReply(
          UninstallProfileResponse(false, "Profile name is required",
                                   std::nullopt, "Name cannot be empty"),
          400);
    }
    ProfileOperationResult result =
        ProfileManagementService::UninstallProfile(profile_name);
    if (result.Success) {
      logger.Information("Uninstalled profile '{ProfileName}' via API",
                         profile_name);
      return JsonReply(UninstallProfileResponse(true, result.Message,
                                                profile_name, std::nullopt));
    }
    logger.Warning("Failed to uninstall profile '{ProfileName}': {Message}",
                   profile_name, result.Message);
    return JsonReply(
        UninstallProfileResponse(false, "Failed to uninstall profile",
                                 profile_name, result.Message),
        404);
  } catch (const std::exception& e) {
    logger.LogError(LogLevel::kError, e,
                    "Failed to uninstall profile '{ProfileName}'",
                    profile_name);
    return JsonReply(
        UninstallProfileResponse(false, "Unexpected error occurred",
                                 profile_name, e.what()),
        500);
  }
}

}  // namespace tovrik::server
