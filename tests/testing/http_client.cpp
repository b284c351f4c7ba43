#include "testing/http_client.h"

#include <cctype>

namespace tovrik::test {

HttpClient::HttpClient(uint16_t port) : socket_(ConnectToLoopback(port)) {}

HttpClient::~HttpClient() {
  if (socket_ != kNoSocket) CloseSocket(socket_);
}

bool HttpClient::Send(const std::string& bytes) {
  return SendAll(socket_, bytes);
}

void HttpClient::ShutdownWrite() { ShutdownSend(socket_); }

bool HttpClient::Fill(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0 || !WaitReadable(socket_, left)) return false;
  char buf[8192];
  const long n = Receive(socket_, buf, sizeof(buf));
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

HttpResponse HttpClient::Read(std::chrono::milliseconds timeout) {
  HttpResponse r;
  if (socket_ == kNoSocket) return r;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(deadline)) return r;
  }
  std::string head = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  if (status_line.size() < 12) return r;
  int status = std::stoi(status_line.substr(9, 3));
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(c));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers[name] = value;
    }
    pos = next + 2;
  }
  size_t length = 0;
  if (auto it = r.headers.find("content-length"); it != r.headers.end()) {
    length = std::stoul(it->second);
  }
  while (pending_.size() < length) {
    if (!Fill(deadline)) return r;
  }
  r.body = pending_.substr(0, length);
  pending_.erase(0, length);
  r.status = status;
  return r;
}

HttpClient::End HttpClient::WaitEnd(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(socket_, left)) return End::kNone;
    char buf[4096];
    const auto n = Receive(socket_, buf, sizeof(buf));
    if (n == 0) return End::kOrderly;
    if (n < 0) return End::kReset;
  }
}

bool HttpClient::WaitClosed(std::chrono::milliseconds timeout) {
  return WaitEnd(timeout) != End::kNone;
}

bool HttpClient::WaitOrderlyClose(std::chrono::milliseconds timeout) {
  return WaitEnd(timeout) == End::kOrderly;
}

// The caller's extra_headers go in unchanged, so each of its lines must end with "\r\n". A POST
// with no body still announces a length of 0.
HttpResponse Request(uint16_t port, const std::string& method,
                     const std::string& target, const std::string& body,
                     const std::string& extra_headers) {
  HttpClient client(port);
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                    extra_headers;
  if (!body.empty() || method == "POST") {
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "Connection: close\r\n\r\n" + body;
  if (!client.Send(req)) return {};
  return client.Read();
}

}  // namespace tovrik::test
