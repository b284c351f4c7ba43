#include "server/http_server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/http_connection.h"

namespace tovrik::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Pause before accepting again after accept failed.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

// The endpoint for `host`:`port`, or an error text.
Result<tcp::endpoint> ResolveEndpoint(asio::io_context& ioc,
                                      const std::string& host, uint16_t port) {
  if (host == "*" || host == "+") return tcp::endpoint(tcp::v4(), port);
  if (host == "localhost") {
    return tcp::endpoint(asio::ip::address_v4::loopback(), port);
  }
  boost::system::error_code ec;
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  asio::ip::address address = asio::ip::make_address(bare, ec);
  if (!ec) return tcp::endpoint(address, port);
  tcp::resolver resolver(ioc);
  auto results = resolver.resolve(host, std::to_string(port), ec);
  if (ec || results.empty()) {
    return Status::Error("cannot resolve host '" + host + "': " +
                         (ec ? ec.message() : std::string("no address")));
  }
  return results.begin()->endpoint();
}

}  // namespace

struct HttpServer::Impl {
  Impl(std::shared_ptr<const RouteTable> routes, HttpServerOptions options)
      : shared(std::move(routes), options),
        pool({options.max_connections, options.worker_min_threads,
              options.worker_idle_timeout}) {
    shared.pool = &pool;
  }
  // Destroyed in reverse: the pool first (it waits for running handlers,
  // which post their replies into the stopped context), then the acceptor,
  // then the context with the connections its queued handlers hold, then
  // the shared state.
  ServerShared shared;
  asio::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> accept_retry;
  WorkerPool pool;
  std::vector<std::thread> io_threads;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>>
      work;
  bool stopped = false;

  void Accept() {
    acceptor->async_accept(
        asio::make_strand(ioc),
        [this](boost::system::error_code ec, tcp::socket socket) {
          if (ec == asio::error::operation_aborted || shared.stopping) return;
          // Out of descriptors, say: try again shortly, not in a busy loop.
          if (ec) return AcceptLater();
          try {
            Admit(std::move(socket));
          } catch (const std::exception& e) {
            Report(e.what());  // the socket closed with its connection
          }
          Accept();
        });
  }

  void AcceptLater() {
    accept_retry->expires_after(kAcceptRetry);
    accept_retry->async_wait([this](boost::system::error_code ec) {
      if (!ec && !shared.stopping) Accept();
    });
  }

  // Runs the I/O context on this thread until the server stops. An error
  // that escapes a connection's handler ends that handler, and with it the
  // connection (its last owner goes); the thread reports it and goes on.
  void RunIo() noexcept {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception& e) {
        Report(e.what());
      } catch (...) {
        Report("unknown error");
      }
    }
  }

  void Report(const char* what) noexcept {
    if (!shared.options.on_unexpected_error) return;
    try {
      shared.options.on_unexpected_error(what);
    } catch (...) {
      // Reporting must not end the I/O thread either.
    }
  }

  // Serves `socket`, closing the connection that has waited longest for a
  // request when the cap is reached; closes `socket` when every place is
  // taken by a request.
  void Admit(tcp::socket socket) {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection =
        std::make_shared<HttpConnection>(std::move(socket), shared);
    ConnectionRegistry::Admission admission = shared.registry.Admit(connection);
    if (admission.evicted) admission.evicted->Evict();
    if (admission.id != 0) connection->Start(admission.id);
  }
};

HttpServer::HttpServer(std::shared_ptr<const RouteTable> routes,
                       HttpServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(routes), options)) {}

HttpServer::~HttpServer() { Stop(); }

Result<uint16_t> HttpServer::Listen(const std::string& host, int port) {
  if (port < 0 || port > 65535) {
    return Status::Error("port " + std::to_string(port) +
                         " is outside 0 to 65535");
  }
  Result<tcp::endpoint> endpoint =
      ResolveEndpoint(impl_->ioc, host, static_cast<uint16_t>(port));
  if (!endpoint.ok()) return endpoint.status();
  boost::system::error_code ec;
  auto& acceptor = impl_->acceptor.emplace(impl_->ioc);
  acceptor.open(endpoint->protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(*endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->acceptor.reset();
    return Status::Error("cannot listen on " + host + ":" +
                         std::to_string(port) + ": " + ec.message());
  }
  const uint16_t bound = acceptor.local_endpoint(ec).port();
  impl_->accept_retry.emplace(impl_->ioc);
  impl_->Accept();
  impl_->work.emplace(impl_->ioc.get_executor());
  for (size_t i = 0; i < impl_->shared.options.io_threads; ++i) {
    impl_->io_threads.emplace_back([this] { impl_->RunIo(); });
  }
  return bound;
}

bool HttpServer::Stop(std::chrono::milliseconds drain) {
  if (impl_->stopped) return true;
  impl_->stopped = true;
  ServerShared& shared = impl_->shared;
  shared.stopping = true;
  if (impl_->acceptor) {
    asio::post(impl_->ioc, [this] {
      boost::system::error_code ignored;
      impl_->acceptor->close(ignored);
      impl_->accept_retry->cancel();
    });
  }
  // Connections between requests end now; those in a request finish it.
  for (auto& connection : shared.registry.TakeAwaiting()) connection->Evict();
  // Every reply owed is written before the I/O threads end: a handler that
  // finishes within the limit has its reply delivered.
  const bool drained = shared.WaitForOwedReplies(drain);
  impl_->work.reset();
  impl_->ioc.stop();
  for (std::thread& t : impl_->io_threads) t.join();
  impl_->io_threads.clear();
  return drained;
}

size_t HttpServer::open_connections() const {
  return impl_->shared.registry.size();
}

}  // namespace tovrik::server
