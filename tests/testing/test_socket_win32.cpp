// The Winsock form. Winsock is started once, at the first listen or
// connection, and left
// running for the life of the test process.

#include <winsock2.h>
// ws2tcpip.h needs winsock2.h first.
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "testing/test_socket.h"

namespace tovrik::test {
namespace {

SOCKET Sock(TestSocket s) { return static_cast<SOCKET>(s); }

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
      throw std::runtime_error("WSAStartup failed");
    }
  });
}

}  // namespace

TestSocket ListenOnLoopback(uint16_t* port) {
  StartWinsock();
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof(addr);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int err = WSAGetLastError();
    ::closesocket(s);
    throw std::runtime_error("listen failed: Winsock error " +
                             std::to_string(err));
  }
  *port = ntohs(addr.sin_port);
  return static_cast<TestSocket>(s);
}

TestSocket ConnectToLoopback(uint16_t port) {
  StartWinsock();
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&one),
               sizeof(one));
  return static_cast<TestSocket>(s);
}

bool WaitReadable(TestSocket s, std::chrono::milliseconds wait) {
  WSAPOLLFD p{Sock(s), POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, static_cast<INT>(wait.count())) > 0;
}

TestSocket Accept(TestSocket s) {
  const SOCKET c = ::accept(Sock(s), nullptr, nullptr);
  return c == INVALID_SOCKET ? kNoSocket : static_cast<TestSocket>(c);
}

long Receive(TestSocket s, char* buffer, size_t size) {
  return ::recv(Sock(s), buffer, static_cast<int>(size), 0);
}

bool SendAll(TestSocket s, std::string_view data) {
  while (!data.empty()) {
    const int n =
        ::send(Sock(s), data.data(), static_cast<int>(data.size()), 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ShutdownSend(TestSocket s) { ::shutdown(Sock(s), SD_SEND); }

void ShutdownBoth(TestSocket s) { ::shutdown(Sock(s), SD_BOTH); }

void CloseSocket(TestSocket s) { ::closesocket(Sock(s)); }

}  // namespace tovrik::test
