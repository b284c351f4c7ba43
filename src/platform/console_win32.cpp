#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/console_io.h"

namespace tovrik::platform {

// A console handle is the only kind GetConsoleMode accepts; a file, a pipe
// or the NUL device is not a terminal.
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void LockStream(std::FILE* stream) noexcept { ::_lock_file(stream); }
void UnlockStream(std::FILE* stream) noexcept { ::_unlock_file(stream); }

long ReadDescriptor(int fd, char* buffer, size_t size) noexcept {
  int n = 0;
  do {
    n = ::_read(fd, buffer, static_cast<unsigned>(size));
  } while (n < 0 && errno == EINTR);
  return n;
}

int StandardInputDescriptor() noexcept { return 0; }

}  // namespace tovrik::platform
