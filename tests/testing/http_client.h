// A small blocking HTTP/1.1 client over a raw loopback socket for tests: it
// sends bytes exactly as given (so tests can send malformed requests) and
// reads one response (status, headers, Content-Length body).

#ifndef TOVRIK_TESTS_TESTING_HTTP_CLIENT_H_
#define TOVRIK_TESTS_TESTING_HTTP_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "testing/test_socket.h"

namespace tovrik::test {

struct HttpResponse {
  int status = 0;                              // 0: no response
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

class HttpClient {
 public:
  // Connects to 127.0.0.1:`port`; connected() tells whether it worked.
  explicit HttpClient(uint16_t port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool connected() const { return socket_ != kNoSocket; }
  bool Send(const std::string& bytes);
  // Reads one response; status 0 when the connection ended first or the
  // time ran out.
  HttpResponse Read(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // True when the server closed the connection within `timeout`.
  bool WaitClosed(std::chrono::milliseconds timeout);
  // True when the server ended the connection within `timeout` in order
  // (the end of its stream), not by a reset, which may make the client's
  // system drop a reply it has not read yet.
  bool WaitOrderlyClose(std::chrono::milliseconds timeout);
  void ShutdownWrite();

 private:
  enum class End { kNone, kOrderly, kReset };
  End WaitEnd(std::chrono::milliseconds timeout);
  bool Fill(std::chrono::steady_clock::time_point deadline);

  TestSocket socket_ = kNoSocket;
  std::string pending_;
};

// One request on a fresh connection.
HttpResponse Request(uint16_t port, const std::string& method,
                     const std::string& target, const std::string& body = "",
                     const std::string& extra_headers = "");

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_HTTP_CLIENT_H_
