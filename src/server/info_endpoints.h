// The handlers of the liveness probe and the API description.

#ifndef TOVRIK_SERVER_INFO_ENDPOINTS_H_
#define TOVRIK_SERVER_INFO_ENDPOINTS_H_

#include "server/reply.h"

namespace tovrik::server {

// GET /api/ping: the text "i am ok".
Reply PingEndpoint();
// GET /api: the fixed description of the API.
Reply ApiInfoEndpoint();

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_INFO_ENDPOINTS_H_
