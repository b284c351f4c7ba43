#include "server/server_routes.h"

#include "server/info_endpoints.h"
#include "server/metrics_endpoints.h"
#include "server/process_endpoints.h"
#include "server/profile_endpoints.h"
#include "server/request_binding.h"

namespace tovrik::server {

// Routes whose handlers this build does not have (the updates and the
// configuration check) are not registered: they answer 404.
void RegisterRoutes(RouteTable& routes, const HostServices& host) {
  MapGet0(routes, host, "/api/start/{profileName}", StartProcessEndpoint);
  MapGet0(routes, host, "/api/stop/{profileName}", StopProcessEndpoint);
  MapGet1(routes, host, "/api/profiles", ListProfilesEndpoint, Blocking::kNever);
  MapGet1(routes, host, "/api/guardian/status", GuardianStatusEndpoint);
  MapGet4(routes, host, "/api/ping", PingEndpoint, Blocking::kNever);
  MapGet4(routes, host, "/api/metrics/system", SystemMetricsEndpoint);
  MapGet4(routes, host, "/api/metrics/processes", ProcessMetricsEndpoint);
  MapPost5(routes, host, "/api/profiles/install", InstallProfileEndpoint);
  MapDelete6(routes, host, "/api/profiles/{profileName}", UninstallProfileEndpoint);
  MapGet4(routes, host, "/api", ApiInfoEndpoint, Blocking::kNever);
}

}  // namespace tovrik::server
