// What the server does with a request once its header has arrived, as a pure
// function of the route table and the header: refuse it before any handler
// runs (404, 405, 415 for a non-JSON body type on a body route), dispatch it at
// once, read its body first, or answer a body over the limit without reading
// it. Also whether the connection must close after the reply (a body that is
// not read leaves it unusable). Pure.

#ifndef TOVRIK_SERVER_REQUEST_GATE_H_
#define TOVRIK_SERVER_REQUEST_GATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/route_table.h"

namespace tovrik::server {

struct RequestHeader {
  std::string_view method;
  std::string_view target;  // path and query
  bool chunked = false;
  std::optional<uint64_t> content_length;
  std::optional<std::string> content_type;  // absent when no header
  bool keep_alive = true;
};

struct GateDecision {
  enum class Action { kRefuse, kDispatch, kReadBody };
  Action action = Action::kRefuse;
  int status = 0;                // for kRefuse
  const Route* route = nullptr;  // for kDispatch and kReadBody
  RequestContext context;        // the route value, body facts, body error
  bool close_after_reply = false;
};

GateDecision DecideOnHeader(const RouteTable& routes,
                            const RequestHeader& header, uint64_t body_limit);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_REQUEST_GATE_H_
