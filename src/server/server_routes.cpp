#include "server/server_routes.h"

#include "server/info_endpoints.h"
#include "server/process_endpoints.h"
#include "server/profile_endpoints.h"
#include "server/request_binding.h"
#include "server/update_endpoints.h"

namespace tovrik::server {

// Routes whose handlers this build does not have (the configuration check
// and the metrics) are not registered: they answer 404.
void RegisterRoutes(RouteTable& routes, const HostServices& host) {
  MapGet0(routes, host, "/api/start/{profileName}", StartProcessEndpoint);
  MapGet0(routes, host, "/api/stop/{profileName}", StopProcessEndpoint);
  MapGet1(routes, host, "/api/profiles", ListProfilesEndpoint, Blocking::kNever);
  MapGet1(routes, host, "/api/guardian/status", GuardianStatusEndpoint);
  MapPost2(routes, host, "/api/update/{profileName}", UpdateProcessEndpoint);
  MapPost3(routes, host, "/api/update/all", UpdateAllProcessesEndpoint);
  MapGet4(routes, host, "/api/ping", PingEndpoint, Blocking::kNever);
  MapPost5(routes, host, "/api/profiles/install", InstallProfileEndpoint);
  MapDelete6(routes, host, "/api/profiles/{profileName}", UninstallProfileEndpoint);
  MapGet4(routes, host, "/api", ApiInfoEndpoint, Blocking::kNever);
}

}  // namespace tovrik::server
