// Request binding: the layer between route selection and the endpoint
// handlers. Each binder registers one route whose request function gathers
// the handler's arguments (the {profileName} segment, the host's profile
// table and "Program" logger, the JSON body of the install route), answers a
// body that cannot be bound without calling the handler, calls it and hands
// back its reply. Body failures are reported as Debug events under the
// category "tovrik.RequestBinding" (ids 1, 2, 5 and 6), or, with the
// throw-on-bad-request switch on, raised as BadRequestError. Handler errors
// pass to the server, which answers 500. Route state is made once at set-up
// and read-only afterwards.

#ifndef TOVRIK_SERVER_REQUEST_BINDING_H_
#define TOVRIK_SERVER_REQUEST_BINDING_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_profile_records.h"
#include "config/logger.h"
#include "config/process_profile.h"
#include "server/host_services.h"
#include "server/route_table.h"

namespace tovrik::server {

// Handler shapes, by binder.
using ProfileRouteHandler = std::function<Reply(
    const std::string& profile_name, const ProcessProfiles& profile_options)>;
using ProfilesHandler =
    std::function<Reply(const ProcessProfiles& profile_options)>;
using ProfileUpdateHandler = std::function<Reply(
    const std::string& profile_name, const ProcessProfiles& profile_options,
    const Logger& logger)>;
using ProfilesUpdateHandler = std::function<Reply(
    const ProcessProfiles& profile_options, const Logger& logger)>;
using PlainHandler = std::function<Reply()>;
using InstallHandler = std::function<Reply(const InstallProfileRequest& request,
                                           const Logger& logger)>;
using UninstallHandler =
    std::function<Reply(const std::string& profile_name, const Logger& logger)>;

// Whether a handler may wait (for a program, a command, a file lock, the
// network) and so runs on the worker pool, or never does.
enum class Blocking { kMay, kNever };

void MapGet0(RouteTable& routes, const HostServices& host, std::string pattern,
             ProfileRouteHandler handler);
void MapGet1(RouteTable& routes, const HostServices& host, std::string pattern,
             ProfilesHandler handler, Blocking blocking = Blocking::kMay);
// POST routes that wait for their handler on the worker pool; neither reads
// a body.
void MapPost2(RouteTable& routes, const HostServices& host, std::string pattern,
              ProfileUpdateHandler handler);
void MapPost3(RouteTable& routes, const HostServices& host, std::string pattern,
              ProfilesUpdateHandler handler);
void MapGet4(RouteTable& routes, const HostServices& host, std::string pattern,
             PlainHandler handler, Blocking blocking = Blocking::kMay);
void MapPost5(RouteTable& routes, const HostServices& host, std::string pattern,
              InstallHandler handler);
void MapDelete6(RouteTable& routes, const HostServices& host,
                std::string pattern, UninstallHandler handler);

// The outcome of reading the install route's body: the record, or the reply
// that answers the request instead.
struct BodyBinding {
  std::optional<InstallProfileRequest> request;
  Reply refusal;  // meaningful when request is absent
};

// Reads `context`'s body as an InstallProfileRequest, reporting failures
// through `binding_log` (or raising them when `throw_on_bad_request`).
BodyBinding TryResolveBody(const RequestContext& context,
                           const Logger& binding_log,
                           bool throw_on_bad_request);

// The body as UTF-8, decoded from the Content-Type's charset; throws
// std::invalid_argument for a character set this server does not know.
std::string DecodeBodyCharset(std::string body,
                              const std::optional<std::string>& content_type);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_REQUEST_BINDING_H_
