// The objects that the server's host hands to route handlers and to the
// guardian: the one profile table of the run, the host's logging set-up and
// its "Program" logger, and the throw-on-bad-request switch of the request
// binding (on only in a development environment, which this program never
// selects). Built once by the start-up; read-only afterwards.

#ifndef TOVRIK_SERVER_HOST_SERVICES_H_
#define TOVRIK_SERVER_HOST_SERVICES_H_

#include <memory>

#include "config/logger.h"
#include "config/process_profile.h"

namespace tovrik::server {

struct HostServices {
  std::shared_ptr<const ProcessProfiles> profile_options;
  std::shared_ptr<const LoggerFactory> logging;
  Logger logger;                      // category "Program"
  bool throw_on_bad_request = false;  // development environment only
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_HOST_SERVICES_H_
