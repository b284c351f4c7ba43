// Blocking TCP sockets for the tests' loopback servers, the same calls on
// every system (BSD sockets, or Winsock on Windows), so that a server
// written on them serves (and a client connects) in both builds. Nothing throws
// but ListenOnLoopback; every call may be made from any thread.

#ifndef TOVRIK_TESTS_TESTING_TEST_SOCKET_H_
#define TOVRIK_TESTS_TESTING_TEST_SOCKET_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrik::test {

// A socket: a descriptor, or a Winsock SOCKET.
using TestSocket = std::intptr_t;
inline constexpr TestSocket kNoSocket = -1;

// A socket listening on 127.0.0.1 at a port of the system's choice, which
// goes to `*port`. Throws std::runtime_error when it cannot listen.
TestSocket ListenOnLoopback(uint16_t* port);

// A connection to 127.0.0.1:`port` with Nagle's algorithm off (a client's
// small writes go at once), kNoSocket when none could be made.
TestSocket ConnectToLoopback(uint16_t port);

// Whether `s` becomes readable (a connection to accept, data, or the end)
// within `wait`.
bool WaitReadable(TestSocket s, std::chrono::milliseconds wait);

// The next connection of the listening `s`, kNoSocket when none came.
TestSocket Accept(TestSocket s);

// Reads up to `size` bytes: the number read, 0 at the end of the stream,
// less than 0 on failure.
long Receive(TestSocket s, char* buffer, size_t size);

// Sends all of `data`; false when the connection failed first.
bool SendAll(TestSocket s, std::string_view data);

// Ends sending, or sending and receiving, on `s`, waking a thread that
// waits on it.
void ShutdownSend(TestSocket s);
void ShutdownBoth(TestSocket s);

void CloseSocket(TestSocket s);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_TEST_SOCKET_H_
