// A small HTTP/1.1 server for tests, on 127.0.0.1 and a port of the
// system's choice, serving on threads of its own. Responses are registered
// by path (the request target without its query): a fixed body with or
// without Content-Length, any status, redirects, a body sent slowly in
// pieces, or a stall that reads the request and never answers. Paths
// without a route get 404. Every request is recorded with its headers.
// Each connection serves one request and is closed after the response.
// Thread-safe; the constructor throws std::runtime_error when it cannot
// listen.

#ifndef TOVRIK_TESTS_TESTING_HTTP_TEST_SERVER_H_
#define TOVRIK_TESTS_TESTING_HTTP_TEST_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/test_socket.h"

namespace tovrik::test {

struct HttpTestRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-case
  std::string body;  // read when the request gives a Content-Length

  // The value of the first header `name` (lower-case), empty when absent.
  std::string Header(std::string_view name) const;
};

struct HttpTestResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool send_length = true;  // false: the body ends when the connection closes
  // The body in pieces of `piece_bytes`, each after a pause of `piece_delay`
  // (0: all at once).
  size_t piece_bytes = 0;
  std::chrono::milliseconds piece_delay{0};
  bool stall = false;  // read the request, then send nothing until Stop
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + `path`.
  std::string Url(std::string_view path) const;

  // Serves `response` for `path` from now on (replacing an earlier route).
  void Route(const std::string& path, HttpTestResponse response);
  // Answers `from` with `status` and a Location of `to` (a path or a URL).
  void Redirect(const std::string& from, const std::string& to,
                int status = 302);

  // The requests received so far, in order of arrival.
  std::vector<HttpTestRequest> Requests() const;

  // Ends every connection, stalled ones too, and stops listening.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(TestSocket socket);
  HttpTestResponse Lookup(const std::string& target) const;
  void SendResponse(TestSocket socket, const HttpTestResponse& response);
  // Waits up to `delay`; false when the server is stopping.
  bool Pause(std::chrono::milliseconds delay);

  TestSocket listener_ = kNoSocket;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  std::map<std::string, HttpTestResponse> routes_;  // guarded by mu_
  std::vector<HttpTestRequest> requests_;           // guarded by mu_
  std::vector<TestSocket> open_sockets_;            // guarded by mu_
  std::vector<std::thread> connections_;            // guarded by mu_
  std::thread acceptor_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_HTTP_TEST_SERVER_H_
