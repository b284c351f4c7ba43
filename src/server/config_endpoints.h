// The handler of the configuration check.

#ifndef TOVRIK_SERVER_CONFIG_ENDPOINTS_H_
#define TOVRIK_SERVER_CONFIG_ENDPOINTS_H_

#include "server/reply.h"

namespace tovrik::server {

// GET /api/config/validate: the check of a fresh profile table and the
// global settings; 200 without errors (warnings allowed), else 400.
Reply ValidateConfigurationEndpoint();

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_CONFIG_ENDPOINTS_H_
