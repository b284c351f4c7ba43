// The handlers of the four process routes: start and stop a profile's
// program, list the profile table, and report the live pattern check of each
// profile. They work on the run's one profile table and on process control,
// write no log line of their own and answer JSON replies.

#ifndef TOVRIK_SERVER_PROCESS_ENDPOINTS_H_
#define TOVRIK_SERVER_PROCESS_ENDPOINTS_H_

#include <string>

#include "config/process_profile.h"
#include "server/reply.h"

namespace tovrik::server {

// GET /api/start/{profileName}
Reply StartProcessEndpoint(const std::string& profile_name,
                           const ProcessProfiles& profile_options);
// GET /api/stop/{profileName}
Reply StopProcessEndpoint(const std::string& profile_name,
                          const ProcessProfiles& profile_options);
// GET /api/profiles (errors pass to the server: 500, empty body)
Reply ListProfilesEndpoint(const ProcessProfiles& profile_options);
// GET /api/guardian/status
Reply GuardianStatusEndpoint(const ProcessProfiles& profile_options);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_PROCESS_ENDPOINTS_H_
