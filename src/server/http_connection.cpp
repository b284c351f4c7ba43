#include "server/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace tovrik::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// The status that answers a request the parser refused.
int StatusForParseError(beast::error_code ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  return 400;
}

bool IsQuietEnd(beast::error_code ec) {
  return ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
         ec == beast::error::timeout ||
         ec == boost::asio::error::operation_aborted ||
         ec == boost::asio::error::connection_reset;
}

}  // namespace

HttpConnection::HttpConnection(boost::asio::ip::tcp::socket socket,
                               ServerShared& shared)
    : stream_(std::move(socket)), shared_(shared) {
  shared_.open_connections.fetch_add(1);
}

HttpConnection::~HttpConnection() { shared_.open_connections.fetch_sub(1); }

void HttpConnection::Start() {
  boost::asio::dispatch(stream_.get_executor(),
                        [self = shared_from_this()] { self->ReadHeader(); });
}

void HttpConnection::ReadHeader() {
  if (shared_.stopping) return Close();
  parser_.emplace();
  parser_->header_limit(shared_.options.header_limit);
  parser_->body_limit(shared_.options.body_limit);
  route_ = nullptr;
  context_ = RequestContext{};
  close_after_reply_ = false;
  stream_.expires_after(first_request_ ? shared_.options.read_timeout
                                       : shared_.options.idle_timeout);
  first_request_ = false;
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, size_t) {
        self->OnHeader(ec);
      });
}

void HttpConnection::OnHeader(beast::error_code ec) {
  if (ec) {
    if (IsQuietEnd(ec)) return Close();
    close_after_reply_ = true;
    return Write(Reply::Empty(StatusForParseError(ec)));
  }
  const auto& req = parser_->get();
  stream_.expires_after(shared_.options.read_timeout);
  const bool has_body = parser_->chunked() || parser_->content_length().value_or(0) > 0;
  close_after_reply_ = !req.keep_alive();
  std::string_view target = req.target();
  RouteSelection selection =
      shared_.routes->Select(req.method_string(), target.substr(0, target.find('?')));
  const int refusal = selection.kind == RouteSelection::Kind::kNotFound ? 404
                      : selection.kind == RouteSelection::Kind::kMethodNotAllowed ? 405
                      : selection.kind == RouteSelection::Kind::kBadPath ? 400 : 0;
  if (refusal != 0 || !selection.route->reads_json_body) {
    // The body of a route that takes none is never read: the connection
    // cannot be reused after it.
    if (has_body) close_after_reply_ = true;
    if (refusal != 0) return Write(Reply::Empty(refusal));
    context_.route_value = selection.route_value;
    return Dispatch(*selection.route, std::move(context_));
  }
  route_ = selection.route;
  context_.route_value = selection.route_value;
  context_.has_body = has_body;
  auto ct = req.find(http::field::content_type);
  if (ct != req.end()) context_.content_type = std::string(ct->value());
  if (context_.content_type && !context_.content_type->empty() &&
      !IsJsonMediaType(*context_.content_type)) {
    if (has_body) close_after_reply_ = true;
    return Write(Reply::Empty(415));
  }
  if (!has_body) return Dispatch(*route_, std::move(context_));
  if (parser_->content_length().value_or(0) > shared_.options.body_limit) {
    close_after_reply_ = true;  // answered without reading the body
    context_.body_error = BodyError{413, "Request body too large."};
    return Dispatch(*route_, std::move(context_));
  }
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     self->OnBody(ec);
                   });
}

void HttpConnection::OnBody(beast::error_code ec) {
  if (ec == beast::error::timeout || ec == boost::asio::error::operation_aborted) {
    return Close();
  }
  if (ec) {
    close_after_reply_ = true;
    context_.body_error = BodyError{StatusForParseError(ec), ec.message()};
  } else {
    context_.body = parser_->release().body();
  }
  Dispatch(*route_, std::move(context_));
}

void HttpConnection::Dispatch(const Route& route, RequestContext context) {
  stream_.expires_never();  // a handler may run for minutes
  {
    std::lock_guard<std::mutex> lock(shared_.handlers_mu);
    ++shared_.running_handlers;
  }
  boost::asio::post(*shared_.pool, [self = shared_from_this(), &route,
                                    context = std::move(context)]() mutable {
    Reply reply;
    try {
      reply = route.handler(context);
    } catch (const BadRequestError& e) {
      reply = Reply{e.status(), kTextContentType, e.what()};
    } catch (...) {
      reply = Reply::Empty(500);
    }
    boost::asio::post(self->stream_.get_executor(),
                      [self, reply = std::move(reply)]() mutable {
                        self->Write(std::move(reply));
                      });
    std::lock_guard<std::mutex> lock(self->shared_.handlers_mu);
    if (--self->shared_.running_handlers == 0) {
      self->shared_.handlers_done.notify_all();
    }
  });
}

void HttpConnection::Write(Reply reply) {
  const unsigned version = parser_ ? parser_->get().version() : 11;
  response_ = http::response<http::string_body>(
      static_cast<http::status>(reply.status), version);
  if (!reply.content_type.empty()) {
    response_.set(http::field::content_type, reply.content_type);
  }
  response_.body() = std::move(reply.body);
  response_.keep_alive(!close_after_reply_ && !shared_.stopping);
  response_.prepare_payload();
  stream_.expires_after(shared_.options.write_timeout);
  http::async_write(stream_, response_,
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      self->OnWrite(ec);
                    });
}

void HttpConnection::OnWrite(beast::error_code ec) {
  if (ec || !response_.keep_alive()) return Close();
  ReadHeader();
}

void HttpConnection::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.socket().close(ignored);
}

}  // namespace tovrik::server
