// Drives the control server's connection code over arbitrary bytes: a real
// HttpServer on a loopback port, with the real route table and request
// binding, gets each input on a fresh connection, as one request or several
// kept-alive ones with chunked bodies, chunk extensions and trailers, and
// the exchange goes on until the server closes. Handlers that would touch
// files or the machine (install, uninstall, metrics, validation) are
// replaced by stubs behind the same binders; the others run on an empty
// profile table. A byte 0x7f, a decimal count n and a byte c stand for c
// repeated n times (at most 2^20), so that short inputs reach the limits
// (long header fields, trailers and chunk lines, bodies of a megabyte), and
// the mutations that libFuzzer makes to numbers in text move across them.
// An error that escapes the
// connection path aborts the run like a crash; a connection the server
// never closes shows as a libFuzzer timeout.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "config/logger.h"
#include "server/host_services.h"
#include "server/http_server.h"
#include "server/request_binding.h"
#include "server/server_routes.h"

namespace {

using tovrik::server::HttpServer;
using tovrik::server::Reply;
using tovrik::server::RouteTable;

constexpr char kRepeat = '\x7f';
constexpr size_t kMaxRepeat = size_t{1} << 20;
constexpr size_t kMaxRequestBytes = 8 * 1024 * 1024;

class NullSink : public tovrik::LogSink {
 public:
  void Write(const tovrik::LogEntry&) noexcept override {}
};

// The input with every 0x7f n c run written out, cut at kMaxRequestBytes.
std::string Expand(std::string_view input) {
  std::string out;
  for (size_t i = 0; i < input.size() && out.size() <= kMaxRequestBytes; ++i) {
    size_t end = i + 1;  // past the digits of a count
    size_t n = 0;
    if (input[i] == kRepeat) {
      while (end < input.size() && end - i <= 7 && input[end] >= '0' &&
             input[end] <= '9') {
        n = n * 10 + static_cast<size_t>(input[end++] - '0');
      }
    }
    if (end == i + 1 || end == input.size()) {
      out.push_back(input[i]);
      continue;
    }
    out.append(std::min(n, kMaxRepeat), input[end]);
    i = end;
  }
  return out;
}

// The server's own routes, in its order; the stubs take the place of
// handlers that would change or measure the machine.
std::shared_ptr<const RouteTable> FuzzRoutes(
    const tovrik::server::HostServices& host) {
  namespace s = tovrik::server;
  RouteTable real;
  s::RegisterRoutes(real, host);
  RouteTable stubs;
  s::MapPost5(stubs, host, "/api/profiles/install",
              [](const tovrik::InstallProfileRequest&, const tovrik::Logger&) {
                return Reply::Json("{}");
              });
  s::MapDelete6(stubs, host, "/api/profiles/{profileName}",
                [](const std::string&, const tovrik::Logger&) {
                  return Reply::Json("{}");
                });
  for (const char* pattern : {"/api/metrics/system", "/api/metrics/processes",
                              "/api/config/validate"}) {
    s::MapGet4(stubs, host, pattern, [] { return Reply::Json("{}"); });
  }
  auto routes = std::make_shared<RouteTable>();
  for (const s::Route& route : real.routes()) {
    const s::Route* stub = &route;
    for (const s::Route& candidate : stubs.routes()) {
      if (candidate.method == route.method &&
          candidate.pattern == route.pattern) {
        stub = &candidate;
      }
    }
    routes->Add(*stub);
  }
  return routes;
}

struct Fixture {
  Fixture() {
    tovrik::server::HttpServerOptions options;
    options.io_threads = 1;  // fewer hand-overs: more inputs a second
    options.read_timeout = options.idle_timeout =
        std::chrono::milliseconds(5000);
    options.on_unexpected_error = [](const char* what) {
      std::fprintf(stderr, "error escaped the connection path: %s\n", what);
      std::abort();
    };
    server = std::make_unique<HttpServer>(FuzzRoutes(host), options);
    tovrik::Result<uint16_t> listen = server->Listen("127.0.0.1", 0);
    if (!listen.ok()) {
      std::fprintf(stderr, "cannot listen: %s\n", listen.error().c_str());
      std::abort();
    }
    port = *listen;
  }

  std::shared_ptr<const tovrik::LoggerFactory> logging =
      std::make_shared<const tovrik::LoggerFactory>(
          std::make_shared<NullSink>(), tovrik::LogLevel::kTrace);
  tovrik::server::HostServices host{std::make_shared<tovrik::ProcessProfiles>(),
                                    logging, logging->CreateLogger("Program"),
                                    false};
  std::unique_ptr<HttpServer> server;
  uint16_t port = 0;
};

int Connect(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
      return fd;
    close(fd);
    usleep(1000);  // out of local ports for a moment
  }
  return -1;
}

// Sends `bytes`, closes the sending side and reads until the server closes.
// Reading while sending keeps a server that answers early (and reads no
// further) from stalling the exchange.
void Exchange(uint16_t port, const std::string& bytes) {
  const int fd = Connect(port);
  if (fd < 0) {
    std::fprintf(stderr, "cannot connect to the server\n");
    std::abort();
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  bool sending = true;
  char buffer[64 * 1024];
  for (;;) {
    pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    if (sending && (p.revents & POLLOUT)) {
      ssize_t n =
          send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
          sent == bytes.size()) {
        shutdown(fd, SHUT_WR);
        sending = false;
      }
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  Exchange(fixture.port,
           Expand(std::string_view(reinterpret_cast<const char*>(data), size)));
  // The server's side of the connection is gone too before the next input,
  // so what an input allocates is freed within its own run.
  for (int i = 0; i < 10000 && fixture.server->open_connections() != 0; ++i) {
    usleep(100);
  }
  return 0;
}
