// Stand-in for server/server_host in the Windows build, until its shutdown
// signals go through the platform layer (the sigwait thread does not build
// for Windows): server mode says so and ends with exit code 1.

#include "server/server_host.h"

#include <cstdio>

namespace tovrik::server {

int RunServer() noexcept {
  std::fputs("Server mode is not supported on this system yet\n", stderr);
  return 1;
}

}  // namespace tovrik::server
