#include <windows.h>

#include "platform/console.h"

namespace tovrik::platform {

// A console handle is the only kind GetConsoleMode accepts; a file, a pipe
// or the NUL device is not a terminal.
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace tovrik::platform
