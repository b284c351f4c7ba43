#include "server/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "server/request_gate.h"

namespace tovrik::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// How long a connection that the server ends after a reply goes on taking
// in what the client still sends, and in what pieces.
constexpr std::chrono::seconds kLingerTime{2};
constexpr size_t kDiscardPiece = 4096;

// The status that answers a request the parser refused. The read buffer
// holds at most the header limit, so a header line, chunk line or trailer
// section that outgrows it overflows the buffer.
int StatusForParseError(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return 431;
  }
  if (ec == http::error::body_limit) return 413;
  return 400;
}

// Ends that get no reply when they occur while a header is read: the peer has gone, the time ran
// out or the operation was cancelled.
bool IsQuietEnd(beast::error_code ec) {
  return ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
         ec == beast::error::timeout ||
         ec == boost::asio::error::operation_aborted ||
         ec == boost::asio::error::connection_reset;
}

}  // namespace

void ServerShared::ReplyOwed() {
  std::lock_guard<std::mutex> lock(replies_mu_);
  ++owed_replies_;
}

void ServerShared::ReplySettled() {
  std::lock_guard<std::mutex> lock(replies_mu_);
  if (--owed_replies_ == 0) replies_settled_.notify_all();
}

bool ServerShared::WaitForOwedReplies(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(replies_mu_);
  return replies_settled_.wait_for(lock, limit,
                                   [this] { return owed_replies_ == 0; });
}

HttpConnection::HttpConnection(boost::asio::ip::tcp::socket socket,
                               ServerShared& shared)
    : stream_(std::move(socket)),
      shared_(shared),
      buffer_(shared.options.header_limit) {}

HttpConnection::~HttpConnection() {
  SettleReply();
  shared_.registry.Remove(id_);
}

void HttpConnection::Start(ConnectionRegistry::Id id) {
  id_ = id;
  boost::asio::dispatch(stream_.get_executor(),
                        [self = shared_from_this()] { self->ReadHeader(); });
}

void HttpConnection::Evict() noexcept {
  try {
    boost::asio::post(stream_.get_executor(),
                      [self = shared_from_this()] { self->Close(); });
  } catch (...) {
    // Out of memory: the connection ends at its read timeout instead.
  }
}

void HttpConnection::ReadHeader() {
  if (shared_.stopping) return Close();
  // A parser serves a single message, so each request gets a new one. buffer_ is kept, since it
  // may already hold the first bytes of the next request.
  parser_.emplace();
  parser_->header_limit(shared_.options.header_limit);
  // The body limit applies only to a body that is read: it is set once the
  // route is known (a declared length over it is refused by the gate).
  parser_->body_limit(boost::none);
  route_ = nullptr;
  context_ = RequestContext{};
  close_after_reply_ = false;
  // The first header must arrive within read_timeout; later ones may wait for idle_timeout between
  // requests.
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
  if (ec && IsQuietEnd(ec)) return Close();
  // From here on the connection is in a request and keeps its place, unless
  // it has just given it up to a new client.
  if (!shared_.registry.InRequest(id_)) return Close();
  if (ec) {
    close_after_reply_ = true;
    return Write(Reply::Empty(StatusForParseError(ec)));
  }
  const auto& req = parser_->get();
  stream_.expires_after(shared_.options.read_timeout);
  RequestHeader header;
  header.method = req.method_string();
  header.target = req.target();
  header.chunked = parser_->chunked();
  if (auto length = parser_->content_length()) header.content_length = *length;
  if (auto ct = req.find(http::field::content_type); ct != req.end()) {
    header.content_type = std::string(ct->value());
  }
  header.keep_alive = req.keep_alive();
  GateDecision d =
      DecideOnHeader(*shared_.routes, header, shared_.options.body_limit);
  close_after_reply_ = d.close_after_reply;
  switch (d.action) {
    case GateDecision::Action::kRefuse:
      return Write(Reply::Empty(d.status));
    case GateDecision::Action::kDispatch:
      return Dispatch(*d.route, std::move(d.context));
    case GateDecision::Action::kReadBody:
      break;
  }
  route_ = d.route;
  context_ = std::move(d.context);
  parser_->body_limit(shared_.options.body_limit);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     self->OnBody(ec);
                   });
}

void HttpConnection::OnBody(beast::error_code ec) {
  if (ec == beast::error::timeout ||
      ec == boost::asio::error::operation_aborted) {
    return Close();
  }
  if (ec == http::error::buffer_overflow) {
    // Trailers or a chunk line beyond the header limit: answered like an
    // oversized header, before any binding.
    close_after_reply_ = true;
    return Write(Reply::Empty(StatusForParseError(ec)));
  }
  if (ec) {
    close_after_reply_ = true;
    context_.body_error = BodyError{StatusForParseError(ec), ec.message()};
  } else {
    context_.body = parser_->release().body();
  }
  Dispatch(*route_, std::move(context_));
}

Reply HttpConnection::RunHandler(const Route& route,
                                 const RequestContext& context) noexcept {
  try {
    try {
      return route.handler(context);
    } catch (const BadRequestError& e) {
      return Reply{e.status(), kTextContentType, e.what()};
    }
  } catch (...) {
    // Any other error, or no memory left to answer a bad request with.
  }
  return Reply::Empty(500);
}

void HttpConnection::Dispatch(const Route& route, RequestContext context) {
  if (!route.may_block) return Write(RunHandler(route, context));
  stream_.expires_never();  // a handler may run for minutes
  OweReply();
  const bool posted =
      shared_.pool->Post([self = shared_from_this(), &route,
                          context = std::move(context)]() mutable {
        Reply reply = RunHandler(route, context);
        try {
          boost::asio::post(self->stream_.get_executor(),
                            [self, reply = std::move(reply)]() mutable {
                              self->Write(std::move(reply));
                            });
        } catch (...) {
          // No memory for the hand-over: the connection closes once the task
          // lets go of it.
        }
      });
  if (!posted) Write(Reply::Empty(503));  // no thread to run the handler on
}

void HttpConnection::Write(Reply reply) {
  OweReply();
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
  SettleReply();
  if (ec) return Close();
  if (!response_.keep_alive()) return CloseAfterReply();
  shared_.registry.AwaitingRequest(id_);
  ReadHeader();
}

void HttpConnection::CloseAfterReply() {
  if (shared_.stopping) return Close();
  shared_.registry.AwaitingRequest(id_);  // its place may go to a newcomer
  beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send,
                            ignored);
  stream_.expires_after(kLingerTime);
  DiscardInput();
}

void HttpConnection::DiscardInput() {
  buffer_.clear();
  stream_.async_read_some(
      buffer_.prepare(kDiscardPiece),
      [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return self->Close();  // the client's end, time up, evicted
        self->DiscardInput();
      });
}

void HttpConnection::OweReply() {
  if (owes_reply_) return;
  owes_reply_ = true;
  shared_.ReplyOwed();
}

void HttpConnection::SettleReply() {
  if (!owes_reply_) return;
  owes_reply_ = false;
  shared_.ReplySettled();
}

void HttpConnection::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send,
                            ignored);
  stream_.socket().close(ignored);
}

}  // namespace tovrik::server
