#include "server/request_gate.h"

namespace tovrik::server {
namespace {

int RefusalStatus(RouteSelection::Kind kind) {
  switch (kind) {
    case RouteSelection::Kind::kNotFound:
      return 404;
    case RouteSelection::Kind::kMethodNotAllowed:
      return 405;
    case RouteSelection::Kind::kMatched:
      break;
  }
  return 0;
}

}  // namespace

GateDecision DecideOnHeader(const RouteTable& routes,
                            const RequestHeader& header, uint64_t body_limit) {
  GateDecision d;
  const bool has_body = header.chunked || header.content_length.value_or(0) > 0;
  d.close_after_reply = !header.keep_alive;
  RouteSelection selection = routes.Select(
      header.method, header.target.substr(0, header.target.find('?')));
  d.status = RefusalStatus(selection.kind);
  const bool reads_body = d.status == 0 && selection.route->reads_json_body;
  // The body of a request that is not read leaves the connection unusable.
  if (has_body && !reads_body) d.close_after_reply = true;
  if (d.status != 0) return d;
  d.route = selection.route;
  d.context.route_value = selection.route_value;
  d.action = GateDecision::Action::kDispatch;
  if (!reads_body) return d;
  d.context.has_body = has_body;
  d.context.content_type = header.content_type;
  if (header.content_type && !header.content_type->empty() &&
      !IsJsonMediaType(*header.content_type)) {
    if (has_body) d.close_after_reply = true;
    d.action = GateDecision::Action::kRefuse;
    d.status = 415;
    return d;
  }
  if (!has_body) return d;
  if (header.content_length.value_or(0) > body_limit) {
    d.close_after_reply = true;  // answered without reading the body
    d.context.body_error = BodyError{413, "Request body too large."};
    return d;
  }
  d.action = GateDecision::Action::kReadBody;
  return d;
}

}  // namespace tovrik::server
