// The HTTP/1.1 server of the control API on Boost.Beast: one listening
// address, keep-alive connections, route selection through a RouteTable,
// and handlers run on a worker pool that grows with the work (never on the
// I/O threads; enough threads that a blocked handler never delays another)
// and gives spare threads back when idle, whose replies are posted back to
// the connection's strand and written in one go with TCP_NODELAY set.
// Limits, all fixed at construction: header size, body size of
// body-reading routes (bigger bodies are answered 413 without being read),
// read, idle and write timeouts, and a cap on open connections. At the cap
// a new client takes the place of the connection that has waited longest
// for a request (idle, silent or sending its header slowly); only when
// every connection is in a request is the new one closed. A handler that
// throws is answered 500 with an empty body; any other error on a
// connection's path closes that connection and is reported through
// on_unexpected_error, and the server goes on. Listen() reports bind
// failures as a result; nothing here throws to its caller.
// Thread-safe: Stop() may be called from any thread.

#ifndef TOVRIK_SERVER_HTTP_SERVER_H_
#define TOVRIK_SERVER_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "server/route_table.h"

namespace tovrik::server {

struct HttpServerOptions {
  size_t io_threads = 4;
  // Bytes of the request line and headers; also of a body's trailer
  // section or any one chunk line.
  uint32_t header_limit = 16 * 1024;
  uint64_t body_limit = 1024 * 1024;  // bytes of a body route's body
  // Deadlines for whole steps, however the bytes trickle in: the first
  // header of a connection, then each body; a later request's wait and
  // header together; each reply.
  std::chrono::milliseconds read_timeout{30000};
  std::chrono::milliseconds idle_timeout{60000};
  std::chrono::milliseconds write_timeout{30000};  // one reply
  // Open connections (see above); also the most handler threads.
  size_t max_connections = 512;
  size_t worker_min_threads = 4;  // handler threads kept however idle
  // milliseconds a handler thread beyond the minimum waits for work, then ends
  std::chrono::milliseconds worker_idle_timeout{30000};
  // Told, from an I/O thread, of each error that closed a connection
  // without a reply (none is expected: no memory, a parser fault); may be
  // empty.
  std::function<void(const char* what)> on_unexpected_error;
};

class HttpServer {
 public:
  HttpServer(std::shared_ptr<const RouteTable> routes,
             HttpServerOptions options);
  ~HttpServer();  // stops and joins
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Resolves `host` (an IP address, "localhost", "*" or "+" for every
  // interface, or a name), binds `port` and starts accepting on the I/O
  // threads. The bound port (useful when 0 was asked for), or why not.
  Result<uint16_t> Listen(const std::string& host, int port);

  // Stops accepting, writes the reply of every request already answered or
  // handed to its handler, closes the connections and joins the I/O
  // threads. Handlers still running and replies still being written are
  // waited for at most `drain`; false when some were not done (destroying
  // the server then waits for the handlers: the pool is destroyed after
  // the I/O context).
  bool Stop(std::chrono::milliseconds drain = std::chrono::milliseconds(5000));

  // Connections that hold a place now (those being closed excepted).
  size_t open_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_HTTP_SERVER_H_
