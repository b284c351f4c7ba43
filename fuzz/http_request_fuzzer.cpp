// Runs the request path of the control server over arbitrary bytes: the
// HTTP/1.1 parser with the server's limits, the gate that selects a route
// from the header, and, for the install route, the body binding through the
// JSON reader. Handlers are never called, so nothing is started or written.
// Several requests may follow one another in the input, as on a kept-alive
// connection.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "config/logger.h"
#include "server/host_services.h"
#include "server/http_server.h"
#include "server/request_binding.h"
#include "server/request_gate.h"
#include "server/server_routes.h"

namespace {

namespace http = boost::beast::http;

class NullSink : public tovrik::LogSink {
 public:
  void Write(const tovrik::LogEntry&) noexcept override {}
};

struct Fixture {
  Fixture() { tovrik::server::RegisterRoutes(routes, host); }

  std::shared_ptr<const tovrik::LoggerFactory> logging =
      std::make_shared<const tovrik::LoggerFactory>(std::make_shared<NullSink>(),
                                                    tovrik::LogLevel::kTrace);
  tovrik::server::HostServices host{std::make_shared<tovrik::ProcessProfiles>(),
                                    logging, logging->CreateLogger("Program"),
                                    false};
  tovrik::Logger binding_log = logging->CreateLogger("tovrik.RequestBinding");
  tovrik::server::RouteTable routes;
  tovrik::server::HttpServerOptions options;
};

// Parses one request from `input`; the bytes it used, 0 when it stops.
size_t OneRequest(const Fixture& f, std::string_view input) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(f.options.header_limit);
  parser.body_limit(f.options.body_limit);
  boost::beast::error_code ec;
  size_t used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
  if (ec || !parser.is_header_done()) return 0;
  const auto& req = parser.get();
  tovrik::server::RequestHeader header;
  header.method = req.method_string();
  header.target = req.target();
  header.chunked = parser.chunked();
  if (auto length = parser.content_length()) header.content_length = *length;
  if (auto ct = req.find(http::field::content_type); ct != req.end()) {
    header.content_type = std::string(ct->value());
  }
  header.keep_alive = req.keep_alive();
  tovrik::server::GateDecision d =
      tovrik::server::DecideOnHeader(f.routes, header, f.options.body_limit);
  if (d.action == tovrik::server::GateDecision::Action::kRefuse) return used;
  if (d.action == tovrik::server::GateDecision::Action::kReadBody) {
    while (!parser.is_done() && used < input.size()) {
      size_t n = parser.put(boost::asio::buffer(input.data() + used, input.size() - used), ec);
      if (ec || n == 0) return 0;
      used += n;
    }
    if (!parser.is_done()) return 0;
    d.context.body = parser.get().body();
  }
  if (d.route->reads_json_body) {
    try {
      (void)tovrik::server::TryResolveBody(d.context, f.binding_log, false);
    } catch (const std::invalid_argument&) {
      // An unknown charset: the server answers 500.
    }
  }
  return used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture fixture;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 8 && !input.empty(); ++i) {
    size_t used = OneRequest(fixture, input);
    if (used == 0) break;
    input.remove_prefix(used);
  }
  return 0;
}
