// The handlers of the two health routes: the snapshot of the manager's own
// process and machine, and that of the process registry, each sent as it
// comes. A snapshot never fails; an error raised while the reply is made
// (writing the body) is answered 500 with an ErrorResponse. They write no log
// line of their own and may block on the registry's live checks.

#ifndef TOVRIK_SERVER_METRICS_ENDPOINTS_H_
#define TOVRIK_SERVER_METRICS_ENDPOINTS_H_

#include "server/reply.h"

namespace tovrik::server {

// GET /api/metrics/system
Reply SystemMetricsEndpoint();
// GET /api/metrics/processes
Reply ProcessMetricsEndpoint();

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_METRICS_ENDPOINTS_H_
