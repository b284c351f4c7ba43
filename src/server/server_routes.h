// The route table of the control API, registered in its fixed order.

#ifndef TOVRIK_SERVER_SERVER_ROUTES_H_
#define TOVRIK_SERVER_SERVER_ROUTES_H_

#include "server/host_services.h"
#include "server/route_table.h"

namespace tovrik::server {

void RegisterRoutes(RouteTable& routes, const HostServices& host);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_SERVER_ROUTES_H_
