// The HTTP server on a real loopback socket with test routes: keep-alive,
// refusals before a handler runs, the limits, hostile clients, and handlers
// that block without holding up other requests.

#include "server/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/http_client.h"

namespace tovrik::server {
namespace {

using std::chrono::milliseconds;
using test::HttpClient;
using test::HttpResponse;

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto routes = std::make_shared<RouteTable>();
    routes_ = routes;
    routes->Add({"GET", "/api/ping", false,
                 [](const RequestContext&) { return Reply::Text("i am ok"); }});
    routes->Add({"GET", "/api/block", false, [this](const RequestContext&) {
                   blocked_ = true;
                   ++block_count_;
                   while (!release_)
                     std::this_thread::sleep_for(milliseconds(5));
                   return Reply::Json("{}");
                 }});
    routes->Add({"GET", "/api/slow", false, [this](const RequestContext&) {
                   ++slow_started_;
                   std::this_thread::sleep_for(milliseconds(300));
                   return Reply::Json(std::string(kSlowReplySize, 'x'));
                 }});
    routes->Add(
        {"GET", "/api/throw", false, [](const RequestContext&) -> Reply {
           throw std::runtime_error("boom");
         }});
    routes->Add({"POST", "/api/body", true, [](const RequestContext& c) {
                   if (c.body_error) return Reply::Empty(c.body_error->status);
                   return Reply::Json(
                       "{\"len\":" + std::to_string(c.body.size()) + "}");
                 }});
    options_.read_timeout = milliseconds(800);
    options_.idle_timeout = milliseconds(800);
    options_.max_connections = 8;
    server_ = std::make_unique<HttpServer>(routes, options_);
    Result<uint16_t> listen = server_->Listen("127.0.0.1", 0);
    ASSERT_TRUE(listen.ok()) << listen.error();
    port_ = *listen;
  }
  void TearDown() override {
    release_ = true;
    server_.reset();
  }

  std::shared_ptr<const RouteTable> routes_;
  HttpServerOptions options_;
  std::unique_ptr<HttpServer> server_;
  uint16_t port_ = 0;
  std::atomic<bool> blocked_{false}, release_{false};
  std::atomic<int> slow_started_{0}, block_count_{0};
  // Large enough that writing it takes a while and needs the client reading.
  static constexpr size_t kSlowReplySize = 8 * 1024 * 1024;
};

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  // One client for all rounds, so the second and third reply prove that the connection stayed
  // open.
  HttpClient c(port_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.Send("GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n"));
    HttpResponse r = c.Read();
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("i am ok", r.body);
    EXPECT_EQ("text/plain; charset=utf-8", r.headers["content-type"]);
    EXPECT_EQ("7", r.headers["content-length"]);
  }
}

TEST_F(HttpServerTest, RefusalsBeforeTheHandlerHaveEmptyBodies) {
  struct Case {
    std::string request;
    int status;
  };
  const Case kCases[] = {
      {"GET /api/nothing HTTP/1.1\r\n\r\n", 404},
      {"DELETE /api/ping HTTP/1.1\r\n\r\n", 405},
      {"GET /api/start/%zz HTTP/1.1\r\n\r\n", 404},
      {"POST /api/body HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: "
       "2\r\n\r\n{}",
       415},
      {"GET /api/throw HTTP/1.1\r\n\r\n", 500},
      {"BREW /api/ping HTTP/1.1\r\n\r\n", 405},
      {"GET api HTTP/1.1\r\n\r\n", 404},
      {"NOT A REQUEST\r\n\r\n", 400},
      {"GET /api/ping HTTP/9.9\r\n\r\n", 400},
      {"GET /api/ping HTTP/1.1\r\nBad Header Line\r\n\r\n", 400},
      {"GET /api/ping HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
       431},
      // Trailers and chunk lines count against the header limit too.
      {"POST /api/body HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " +
           std::string(65534, 'a') + "\r\n\r\n",
       431},
      {"POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX: " +
           std::string(20000, 'a') + "\r\n\r\n",
       431},
      {"POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2;" +
           std::string(20000, 'e') + "\r\n{}\r\n0\r\n\r\n",
       431},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    HttpClient client(port_);
    ASSERT_TRUE(client.Send(c.request));
    HttpResponse r = client.Read();
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.body);
  }
  EXPECT_EQ(200,
            test::Request(port_, "GET", "/api/ping").status);  // still serving
}

TEST_F(HttpServerTest, BodyRouteReadsBodiesUpToTheLimit) {
  EXPECT_EQ("{\"len\":2}", test::Request(port_, "POST", "/api/body", "{}",
                                         "Content-Type: application/json\r\n")
                               .body);
  // Over the limit by Content-Length: answered 413 without reading it.
  HttpClient c(port_);
  ASSERT_TRUE(
      c.Send("POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
             "Content-Length: 2000000\r\n\r\n"));
  EXPECT_EQ(413, c.Read().status);
  EXPECT_TRUE(c.WaitClosed(milliseconds(2000)));
  // Over the limit in chunks, to a server that gives the body time enough
  // to arrive where the system's socket layer is slow (Wine's is).
  HttpServerOptions patient = options_;
  patient.read_timeout = milliseconds(30000);
  HttpServer server(routes_, patient);
  Result<uint16_t> listen = server.Listen("127.0.0.1", 0);
  ASSERT_TRUE(listen.ok()) << listen.error();
  HttpClient chunked(*listen);
  std::string chunk(600000, 'x');
  char size[32];
  snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
  chunked.Send(
      "POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      std::string(size) + chunk + "\r\n" + size + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(413, chunked.Read().status);
  // The server closes in order although the client's body was still coming:
  // a reset could have made the client's system drop the reply unread.
  EXPECT_TRUE(chunked.WaitOrderlyClose(milliseconds(5000)));
}

TEST_F(HttpServerTest, ChunkedBodyWithTrailersWithinTheLimitIsRead) {
  HttpClient c(port_);
  ASSERT_TRUE(
      c.Send("POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
             "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n1;x=y\r\n \r\n"
             "0\r\nX-Check: " +
             std::string(8000, 'a') + "\r\n\r\n"));
  EXPECT_EQ("{\"len\":3}", c.Read().body);
}

TEST_F(HttpServerTest, ErrorEscapingTheConnectionPathClosesOnlyThatConnection) {
  // Given a header limit so large that the parser itself throws on a
  // trailer field (its fields hold at most 64 KiB), that connection is
  // closed, the error reported, and the server goes on serving.
  std::atomic<int> reported{0};
  HttpServerOptions options = options_;
  options.header_limit = 1024 * 1024;
  options.on_unexpected_error = [&](const char*) { ++reported; };
  HttpServer server(routes_, options);
  Result<uint16_t> listen = server.Listen("127.0.0.1", 0);
  ASSERT_TRUE(listen.ok()) << listen.error();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    HttpClient c(*listen);
    ASSERT_TRUE(
        c.Send("POST /api/body HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
               "0\r\nX: " +
               std::string(70000, 'a') + "\r\n\r\n"));
    EXPECT_EQ(0, c.Read(milliseconds(5000)).status) << "closed without a reply";
    EXPECT_EQ(200, test::Request(*listen, "GET", "/api/ping").status);
  }
  // The report follows the close: the I/O thread catches once the handler
  // has unwound.
  for (int i = 0; i < 500 && reported < 3; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(3, reported);
}

TEST_F(HttpServerTest, BodiesOfOtherRoutesAreNeverReadWhateverTheirSize) {
  HttpClient c(port_);
  ASSERT_TRUE(
      c.Send("GET /api/ping HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n"));
  HttpResponse r = c.Read();
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("close", r.headers["connection"]);
  EXPECT_TRUE(c.WaitClosed(milliseconds(2000)));
}

TEST_F(HttpServerTest, TruncatedBodyIsAnswered400) {
  HttpClient c(port_);
  ASSERT_TRUE(
      c.Send("POST /api/body HTTP/1.1\r\nContent-Type: application/json\r\n"
             "Content-Length: 100\r\n\r\n{\"a\""));
  c.ShutdownWrite();
  EXPECT_EQ(400, c.Read().status);
}

TEST_F(HttpServerTest, SlowAndSilentClientsAreCutOff) {
  HttpClient silent(port_);
  HttpClient slow(port_);
  ASSERT_TRUE(slow.Send("GET /api/ping HTTP/1.1\r\n"));  // never finishes
  // This client sent nothing at all, while the slow one sent a request line without the blank line
  // that ends the headers.
  EXPECT_TRUE(silent.WaitClosed(milliseconds(3000)));
  EXPECT_TRUE(slow.WaitClosed(milliseconds(3000)));
  HttpClient idle(port_);
  ASSERT_TRUE(idle.Send("GET /api/ping HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(200, idle.Read().status);
  EXPECT_TRUE(idle.WaitClosed(milliseconds(3000)));  // idle after a reply
}

TEST_F(HttpServerTest, FullCapOfWaitingConnectionsMakesRoomForANewClient) {
  // Given the cap taken by connections that wait for a request (silent,
  // idle after a reply, or sending their header slowly), a new client is
  // served, and only the one that has waited longest loses its place.
  struct Case {
    const char* kind;
    std::string opening;     // sent on connecting
    std::string completion;  // sent later to finish a ping on the connection
  };
  const Case kCases[] = {
      {"silent", "", "GET /api/ping HTTP/1.1\r\n\r\n"},
      {"idle after a reply", "GET /api/ping HTTP/1.1\r\n\r\n",
       "GET /api/ping HTTP/1.1\r\n\r\n"},
      {"slow header", "GET /api/pi", "ng HTTP/1.1\r\n\r\n"},
  };
  HttpServerOptions options = options_;
  options.read_timeout = options.idle_timeout = milliseconds(60000);
  options.max_connections = 4;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    HttpServer server(routes_, options);
    Result<uint16_t> listen = server.Listen("127.0.0.1", 0);
    ASSERT_TRUE(listen.ok()) << listen.error();
    std::vector<std::unique_ptr<HttpClient>> held;
    for (size_t i = 0; i < options.max_connections; ++i) {
      held.push_back(std::make_unique<HttpClient>(*listen));
      ASSERT_TRUE(held.back()->Send(c.opening));
      if (!c.opening.empty() && c.opening.back() == '\n') {
        ASSERT_EQ(200, held.back()->Read().status);
      }
    }
    EXPECT_EQ(200, test::Request(*listen, "GET", "/api/ping").status);
    EXPECT_TRUE(held.front()->WaitClosed(milliseconds(5000)));
    for (size_t i = 1; i < held.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(held[i]->Send(c.completion));
      EXPECT_EQ(200, held[i]->Read().status);
    }
  }
}

TEST_F(HttpServerTest, FullCapOfRequestsInProgressClosesNewcomers) {
  // Given every place taken by a request whose handler runs, a new client is
  // closed and none of the requests is dropped.
  std::vector<std::unique_ptr<HttpClient>> held;
  for (size_t i = 0; i < options_.max_connections; ++i) {
    held.push_back(std::make_unique<HttpClient>(port_));
    ASSERT_TRUE(held.back()->Send("GET /api/block HTTP/1.1\r\n\r\n"));
  }
  while (block_count_ < static_cast<int>(options_.max_connections)) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  HttpClient extra(port_);
  EXPECT_TRUE(extra.WaitClosed(milliseconds(2000)));
  release_ = true;
  for (auto& c : held) EXPECT_EQ(200, c->Read().status);
  held.clear();
  // Once they are gone new connections are served again.
  for (int i = 0; i < 50; ++i) {
    if (test::Request(port_, "GET", "/api/ping").status == 200) return;
    std::this_thread::sleep_for(milliseconds(20));
  }
  FAIL() << "no connection accepted after the others closed";
}

TEST_F(HttpServerTest, BlockingHandlerDoesNotHoldUpOthers) {
  HttpClient blocked(port_);
  ASSERT_TRUE(blocked.Send("GET /api/block HTTP/1.1\r\n\r\n"));
  while (!blocked_) std::this_thread::sleep_for(milliseconds(5));
  // The handler is known to be waiting at this point, so these replies show that other requests
  // get through meanwhile.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(200, test::Request(port_, "GET", "/api/ping").status);
  }
  release_ = true;
  EXPECT_EQ(200, blocked.Read().status);
}

TEST_F(HttpServerTest, ClientsVanishingMidRequestLeaveTheServerServing) {
  // Fewer than the connection cap, which they may still hold for a moment.
  for (size_t i = 0; i + 2 < options_.max_connections; ++i) {
    HttpClient c(port_);
    c.Send(i % 2 ? "GET /api/pi"
                 : "POST /api/body HTTP/1.1\r\nContent-Length: 50\r\n\r\n{");
  }
  {
    HttpClient c(port_);  // gone before its blocked reply is written
    c.Send("GET /api/block HTTP/1.1\r\n\r\n");
    while (!blocked_) std::this_thread::sleep_for(milliseconds(5));
  }
  release_ = true;
  HttpClient pipelined(port_);
  pipelined.Send("GET /api/ping HTTP/1.1\r\n\r\n\x01\x02garbage\r\n\r\n");
  EXPECT_EQ(200, pipelined.Read().status);
  EXPECT_EQ(400, pipelined.Read().status);
  EXPECT_EQ(200, test::Request(port_, "GET", "/api/ping").status);
}

TEST_F(HttpServerTest, StopWritesTheRepliesOfHandlersThatFinishWithinTheLimit) {
  // Given requests whose handlers are running when the stop begins, each
  // client gets its whole reply before Stop returns.
  constexpr int kClients = 3;
  std::vector<HttpResponse> replies(kClients);
  std::vector<std::thread> readers;
  for (int i = 0; i < kClients; ++i) {
    readers.emplace_back([this, &replies, i] {
      HttpClient c(port_);
      c.Send("GET /api/slow HTTP/1.1\r\n\r\n");
      replies[i] = c.Read(milliseconds(10000));
    });
  }
  while (slow_started_ < kClients) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_TRUE(server_->Stop(milliseconds(10000)));
  for (std::thread& t : readers) t.join();
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(200, replies[i].status);
    EXPECT_EQ(kSlowReplySize, replies[i].body.size());
    EXPECT_EQ("close", replies[i].headers["connection"]);
  }
}

TEST(HttpServerListenTest, ReportsAddressesThatCannotBeUsed) {
  auto routes = std::make_shared<RouteTable>();
  HttpServer first(routes, {});
  Result<uint16_t> a = first.Listen("127.0.0.1", 0);
  ASSERT_TRUE(a.ok());
  HttpServer second(routes, {});
  Result<uint16_t> in_use = second.Listen("127.0.0.1", *a);
  EXPECT_FALSE(in_use.ok());
  EXPECT_NE(std::string::npos,
            in_use.error().find("cannot listen on 127.0.0.1:"));
  HttpServer third(routes, {});
  EXPECT_EQ("port 70000 is outside 0 to 65535",
            third.Listen("127.0.0.1", 70000).error());
  HttpServer fourth(routes, {});
  EXPECT_FALSE(fourth.Listen("no-such-host.invalid", 0).ok());
}

}  // namespace
}  // namespace tovrik::server
