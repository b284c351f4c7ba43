// One accepted connection of the HTTP server: reads a request header, selects
// the route, reads the body when the route takes one, runs the handler on
// the worker pool, writes the reply and, with keep-alive, reads the next
// request. It tells the connection registry when it awaits a request and
// when it is in one, and closes when the registry gives its place to a new
// client. Internal to http_server.cpp; see http_server.h for the contract.

#ifndef TOVRIK_SERVER_HTTP_CONNECTION_H_
#define TOVRIK_SERVER_HTTP_CONNECTION_H_

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "server/connection_registry.h"
#include "server/http_server.h"
#include "server/worker_pool.h"

namespace tovrik::server {

// State shared by the listener, the connections and the worker pool. The
// server owns it and outlives every connection: it joins the pool and
// destroys the I/O context (and with it every queued handler) first.
struct ServerShared {
  ServerShared(std::shared_ptr<const RouteTable> r, HttpServerOptions o)
      : routes(std::move(r)), options(o), registry(o.max_connections) {}

  std::shared_ptr<const RouteTable> routes;
  HttpServerOptions options;
  WorkerPool* pool = nullptr;
  ConnectionRegistry registry;
  std::atomic<bool> stopping{false};

  // Replies owed: from the moment a request is answered or handed to its
  // handler until the reply has been written or the connection is gone.
  void ReplyOwed();
  void ReplySettled();
  // False when replies are still owed after `limit`.
  bool WaitForOwedReplies(std::chrono::milliseconds limit);

 private:
  std::mutex replies_mu_;
  std::condition_variable replies_settled_;
  size_t owed_replies_ = 0;  // guarded by replies_mu_
};

class HttpConnection : public Evictable,
                       public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(boost::asio::ip::tcp::socket socket, ServerShared& shared);
  ~HttpConnection() override;
  // Begins reading; `id` is the connection's place in the registry.
  void Start(ConnectionRegistry::Id id);
  void Evict() noexcept override;

 private:
  void ReadHeader();
  void OnHeader(boost::beast::error_code ec);
  void OnBody(boost::beast::error_code ec);
  void Dispatch(const Route& route, RequestContext context);
  // The handler's reply; a bad-request error or any other error that
  // escapes it becomes its status or 500.
  static Reply RunHandler(const Route& route,
                          const RequestContext& context) noexcept;
  void Write(Reply reply);
  void OnWrite(boost::beast::error_code ec);
  void Close();
  // Ends the connection after a reply that closes it. The client may still
  // be sending what the server did not read (a body over the limit, say);
  // closing with unread input resets the connection, and the client's
  // system may then drop the reply unread. So the sending side is shut
  // first, and what still arrives is read and dropped until the client
  // closes too, for at most a short time.
  void CloseAfterReply();
  void DiscardInput();
  // Keeps the server's stop waiting for this connection's reply, or stops
  // keeping it.
  void OweReply();
  void SettleReply();

  boost::beast::tcp_stream stream_;
  ServerShared& shared_;
  ConnectionRegistry::Id id_ = 0;
  boost::beast::flat_buffer buffer_;  // never more than the header limit
  std::optional<
      boost::beast::http::request_parser<boost::beast::http::string_body>>
      parser_;
  const Route* route_ = nullptr;  // of the request being read
  RequestContext context_;        // of the request being read
  boost::beast::http::response<boost::beast::http::string_body> response_;
  bool first_request_ = true;
  bool close_after_reply_ = false;
  bool owes_reply_ = false;
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_HTTP_CONNECTION_H_
