// Route selection of the control API, as a pure function from (method,
// path) to a route: patterns of literal segments and one "{name}" parameter
// segment; literal segments match ignoring ASCII letter case, a parameter
// segment matches any non-empty segment, and among the patterns that match
// the path a literal segment beats a parameter one. No pattern matching the
// path is 404; patterns matching but none for the method is 405. Paths are
// split at "/", a trailing "/" ignored, and each segment percent-decoded (a
// "%" that begins no valid escape stays as written). Not thread-safe while
// routes are added; read-only and shareable afterwards.

#ifndef TOVRIK_SERVER_ROUTE_TABLE_H_
#define TOVRIK_SERVER_ROUTE_TABLE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/reply.h"

namespace tovrik::server {

// A body that could not be read: the status to answer and why.
struct BodyError {
  int status = 400;
  std::string message;
};

// What a route's request function receives of a request.
struct RequestContext {
  std::optional<std::string> route_value;   // the {profileName} segment
  std::optional<std::string> content_type;  // absent when no header
  bool has_body = false;                    // Content-Length > 0 or chunked
  std::string body;                         // read only for body routes
  std::optional<BodyError> body_error;      // the body could not be read
};

using RequestHandler = std::function<Reply(const RequestContext&)>;

struct Route {
  std::string method;            // "GET", "POST", "DELETE"
  std::string pattern;           // e.g. "/api/start/{profileName}"
  bool reads_json_body = false;  // declares "application/json" bodies
  RequestHandler handler;
  // False for handlers that only read memory and never wait (ping, the API
  // description, the profile list): they run on the connection's own
  // thread, sparing the hand-over to the worker pool.
  bool may_block = true;
};

struct RouteSelection {
  enum class Kind { kMatched, kNotFound, kMethodNotAllowed };
  Kind kind = Kind::kNotFound;
  const Route* route = nullptr;            // when matched
  std::optional<std::string> route_value;  // the parameter segment, decoded
};

class RouteTable {
 public:
  void Add(Route route);
  RouteSelection Select(std::string_view method, std::string_view path) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  struct Compiled {
    std::vector<std::string> segments;  // "" marks the parameter segment
    int parameter_index = -1;
  };
  std::vector<Route> routes_;
  std::vector<Compiled> compiled_;
};

// The decoded segments of `path` (query string already removed).
std::vector<std::string> SplitPath(std::string_view path);

// True for a media type "application/json" or "application/<x>+json",
// letter case ignored, parameters allowed.
bool IsJsonMediaType(std::string_view content_type);

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_ROUTE_TABLE_H_
