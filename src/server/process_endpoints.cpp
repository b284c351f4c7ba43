#include "server/process_endpoints.h"

#include <exception>

#include "api/api_profile_records.h"
#include "api/api_records.h"
#include "base/text.h"
#include "server/json_reply.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/process_manager.h"

namespace tovrik::server {
namespace {

Reply NotFound(const std::string& profile_name) {
  return JsonReply(ErrorResponse("Profile '" + profile_name + "' not found"),
                   400);
}

}  // namespace

Reply StartProcessEndpoint(const std::string& profile_name,
                           const ProcessProfiles& profile_options) {
  try {
    std::shared_ptr<ProcessProfile> profile =
        profile_options.Find(profile_name);
    if (!profile) return NotFound(profile_name);
    ProcessStartResult r = ProcessManager::StartProcess(*profile);
    if (!r.Success) {
      return JsonReply(StartProcessResponse(false, profile_name, 0,
                                            std::nullopt, "", r.Error),
                       400);
    }
    return JsonReply(StartProcessResponse(
        true, r.ProfileName, r.ProcessId, r.ProcessName.value_or(""),
        "Process '" + r.ProfileName + "' started successfully", std::nullopt));
  } catch (const std::exception& e) {
    return JsonReply(
        StartProcessResponse(false, profile_name, 0, std::nullopt, "",
                             std::string("Unexpected error: ") + e.what()),
        500);
  }
}

Reply StopProcessEndpoint(const std::string& profile_name,
                          const ProcessProfiles& profile_options) {
  try {
    std::shared_ptr<ProcessProfile> profile =
        profile_options.Find(profile_name);
    if (!profile) return NotFound(profile_name);
    ProcessStopResult r = ProcessManager::StopProcess(*profile);
    if (!r.Success) {
      return JsonReply(StopProcessResponse(false, r.ProfileName,
                                           r.ProcessesKilled, "", r.Error),
                       200);
    }
    return JsonReply(StopProcessResponse(
        true, r.ProfileName, r.ProcessesKilled,
        "Killed " + std::to_string(r.ProcessesKilled) +
            " process(es) for profile '" + r.ProfileName + "'",
        std::nullopt));
  } catch (const std::exception& e) {
    return JsonReply(
        StopProcessResponse(false, profile_name, 0, "",
                            std::string("Unexpected error: ") + e.what()),
        500);
  }
}

Reply ListProfilesEndpoint(const ProcessProfiles& profile_options) {
  std::vector<ProfileInfo> profiles;
  for (const auto& [key, profile] : profile_options.Profiles) {
    profiles.emplace_back(
        key, profile->Name.Get(), profile->Path.Get(),
        !text::IsBlankOrAbsent(profile->Arguments.Get()),
        !text::IsBlankOrAbsent(profile->WorkingDirectory.Get()));
  }
  return JsonReply(ProfilesResponse(std::move(profiles)));
}

Reply GuardianStatusEndpoint(const ProcessProfiles& profile_options) {
  try {
    std::vector<ProcessStatus> processes;
    LivenessSnapshot look;  // one look at the process table for every row
    for (const auto& [key, profile] : profile_options.Profiles) {
      std::optional<std::string> pattern = profile->KillPattern.Get();
      const bool running = look.IsProcessRunning(pattern.value_or(""));
      processes.emplace_back(
          profile->Name.Get(), pattern, running,
          running ? "Process is running" : "Process is not running");
    }
    return JsonReply(GuardianStatusResponse(std::move(processes)));
  } catch (const std::exception& e) {
    return JsonReply(
        ErrorResponse(std::string("Failed to get process status: ") + e.what()),
        500);
  }
}

}  // namespace tovrik::server
