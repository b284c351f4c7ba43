#include "server/server_routes.h"

#include "server/config_endpoints.h"
#include "server/info_endpoints.h"
#include "server/metrics_endpoints.h"
#include "server/process_endpoints.h"
#include "server/profile_endpoints.h"
#include "server/request_binding.h"
#include "server/update_endpoints.h"

namespace tovrik::server {

// Every route of the control API, in the order of its route table.
void RegisterRoutes(RouteTable& routes, const HostServices& host) {
  MapGet0(routes, host, "/api/start/{profileName}", StartProcessEndpoint);
  MapGet0(routes, host, "/api/stop/{profileName}", StopProcessEndpoint);
  MapGet1(routes, host, "/api/profiles", ListProfilesEndpoint,
          Blocking::kNever);
  MapGet1(routes, host, "/api/guardian/status", GuardianStatusEndpoint);
  MapPost2(routes, host, "/api/update/{profileName}", UpdateProcessEndpoint);
  MapPost3(routes, host, "/api/update/all", UpdateAllProcessesEndpoint);
  MapGet4(routes, host, "/api/ping", PingEndpoint, Blocking::kNever);
  MapGet4(routes, host, "/api/metrics/system", SystemMetricsEndpoint);
  MapGet4(routes, host, "/api/metrics/processes", ProcessMetricsEndpoint);
  MapGet4(routes, host, "/api/config/validate", ValidateConfigurationEndpoint);
  MapPost5(routes, host, "/api/profiles/install", InstallProfileEndpoint);
  MapDelete6(routes, host, "/api/profiles/{profileName}",
             UninstallProfileEndpoint);
  MapGet4(routes, host, "/api", ApiInfoEndpoint, Blocking::kNever);
}

}  // namespace tovrik::server
