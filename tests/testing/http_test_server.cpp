#include "testing/http_test_server.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tovrik::test {
namespace {

constexpr auto kRequestTimeLimit = std::chrono::seconds(10);

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Parses the request line and headers of `head` (without the blank line).
HttpTestRequest ParseHead(std::string_view head) {
  HttpTestRequest request;
  size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  size_t sp1 = line.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is 2 characters from offset 4,
  // "/a". Without a second space the count becomes huge and substr takes the rest of the line.
  size_t sp2 = line.find(' ', sp1 + 1);
  request.method = std::string(line.substr(0, sp1));
  if (sp1 != std::string_view::npos) {
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  while (line_end != std::string_view::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end - start);
    size_t colon = line.find(':');
    // Lines without a colon are skipped; line_end has already moved on, so the loop still
    // advances.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(Lower(std::string(line.substr(0, colon))),
                                 std::string(Trim(line.substr(colon + 1))));
  }
  return request;
}

}  // namespace

// The name must be given in lower case, as ParseHead stores keys that way. The first of several
// equal headers wins, and a missing one gives an empty string.
std::string HttpTestRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

HttpTestServer::HttpTestServer() {
  listener_ = ListenOnLoopback(&port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

std::string HttpTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpTestServer::Route(const std::string& path, HttpTestResponse response) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::move(response);
}

void HttpTestServer::Redirect(const std::string& from, const std::string& to,
                              int status) {
  HttpTestResponse response;
  response.status = status;
  response.headers = {{"Location", to}};
  response.body = "redirected";
  Route(from, std::move(response));
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void HttpTestServer::Stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_cv_.notify_all();
  }
  if (acceptor_.joinable()) acceptor_.join();
  CloseSocket(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (TestSocket s : open_sockets_) ShutdownBoth(s);
    connections.swap(connections_);
  }
  for (std::thread& t : connections) t.join();
}

void HttpTestServer::AcceptLoop() {
  while (!stopping_) {
    if (!WaitReadable(listener_, std::chrono::milliseconds(50))) continue;
    const TestSocket s = Accept(listener_);
    if (s == kNoSocket) continue;
    std::lock_guard<std::mutex> lock(mu_);
    open_sockets_.push_back(s);
    connections_.emplace_back([this, s] { Serve(s); });
  }
}

// Waits on the condition variable instead of sleeping so that Stop can cut it short. True means
// the full delay passed, false that the server is stopping.
bool HttpTestServer::Pause(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mu_);
  return !stop_cv_.wait_for(lock, delay, [this] { return stopping_.load(); });
}

HttpTestResponse HttpTestServer::Lookup(const std::string& target) const {
  // The query is not part of the route: "/a?x=1" looks up "/a". Without a '?', find gives npos and
  // the whole target is used.
  std::string path = target.substr(0, target.find('?'));
  std::lock_guard<std::mutex> lock(mu_);
  auto it = routes_.find(path);
  if (it != routes_.end()) return it->second;
  HttpTestResponse missing;
  missing.status = 404;
  missing.body = "no route for " + path;
  return missing;
}

void HttpTestServer::SendResponse(TestSocket socket,
                                  const HttpTestResponse& response) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     Reason(response.status) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
  }
  if (response.send_length) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "\r\n";
  if (!SendAll(socket, head)) return;
  std::string_view body = response.body;
  const size_t piece =
      response.piece_bytes > 0 ? response.piece_bytes : body.size();
  while (!body.empty()) {
    if (response.piece_delay.count() > 0 && !Pause(response.piece_delay))
      return;
    size_t n = std::min(piece, body.size());
    if (!SendAll(socket, body.substr(0, n))) return;
    body.remove_prefix(n);
  }
}

void HttpTestServer::Serve(TestSocket socket) {
  std::string data;
  const auto deadline = std::chrono::steady_clock::now() + kRequestTimeLimit;
  size_t head_end = std::string::npos;
  size_t want = 0;  // head and body bytes, once the head is known
  char buf[4096];
  while (!stopping_ && std::chrono::steady_clock::now() < deadline &&
         (head_end == std::string::npos || data.size() < want)) {
    if (!WaitReadable(socket, std::chrono::milliseconds(50))) continue;
    const long n = Receive(socket, buf, sizeof(buf));
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (head_end == std::string::npos &&
        (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      HttpTestRequest head =
          ParseHead(std::string_view(data).substr(0, head_end));
      std::string length = head.Header("content-length");
      want = head_end + 4 + (length.empty() ? 0 : std::stoul(length));
    }
  }
  if (head_end != std::string::npos && data.size() >= want) {
    HttpTestRequest request =
        ParseHead(std::string_view(data).substr(0, head_end));
    request.body = data.substr(head_end + 4);
    HttpTestResponse response = Lookup(request.target);
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(std::move(request));
    }
    if (response.stall) {
      Pause(std::chrono::hours(1));
    } else {
      SendResponse(socket, response);
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  std::erase(open_sockets_, socket);
  ShutdownSend(socket);
  CloseSocket(socket);
}

}  // namespace tovrik::test
