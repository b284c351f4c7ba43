// The handlers of the routes that edit the environment file: install a
// profile from a JSON request, and uninstall one by name. Neither changes the
// running server's profile table; the next start of the server sees the
// change. Each logs its outcome under "Program" and answers a JSON reply.

#ifndef TOVRIK_SERVER_PROFILE_ENDPOINTS_H_
#define TOVRIK_SERVER_PROFILE_ENDPOINTS_H_

#include <string>

#include "api/api_profile_records.h"
#include "config/logger.h"
#include "server/reply.h"

namespace tovrik::server {

// POST /api/profiles/install
Reply InstallProfileEndpoint(const InstallProfileRequest& request,
                             const Logger& logger);
// DELETE /api/profiles/{profileName}
Reply UninstallProfileEndpoint(const std::string& profile_name,
                               const Logger& logger);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_PROFILE_ENDPOINTS_H_
