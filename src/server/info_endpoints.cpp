#include "server/info_endpoints.h"

#include "api/api_records.h"
#include "server/json_reply.h"

namespace tovrik::server {

Reply PingEndpoint() { return Reply::Text("i am ok"); }

Reply ApiInfoEndpoint() {
  return JsonReply(ApiInfoResponse(
      "tovrik API", "1.0",
      {
          "/api/start/{profileName} - GET - Start a process using profile name",
          "/api/stop/{profileName} - GET - Stop all processes for a profile",
          "/api/profiles - GET - List all configured profiles",
          "/api/profiles/install - POST - Install a new process profile",
          "/api/profiles/{profileName} - DELETE - Uninstall a process profile",
          "/api/update/{profileName} - POST - Update and restart a process",
          "/api/update/all - POST - Update and restart all processes with ZIP "
          "URLs",
          "/api/guardian/status - GET - Get guardian status and monitored "
          "processes",
          "/api/ping - GET - Simple ping endpoint",
          "/api/metrics/system - GET - System metrics",
          "/api/metrics/processes - GET - Process metrics",
          "/api/config/validate - GET - Configuration validation",
      }));
}

}  // namespace tovrik::server
