#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/console_io.h"

namespace tovrik::platform {

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void LockStream(std::FILE* stream) noexcept { ::flockfile(stream); }
void UnlockStream(std::FILE* stream) noexcept { ::funlockfile(stream); }

long ReadDescriptor(int fd, char* buffer, size_t size) noexcept {
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

int StandardInputDescriptor() noexcept { return STDIN_FILENO; }

}  // namespace tovrik::platform
