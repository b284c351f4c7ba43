#include "platform/console.h"

#include <unistd.h>

namespace tovrik::platform {

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string_view ForegroundSequence(ConsoleColor color) {
  switch (color) {
    case ConsoleColor::kGray: return "\x1b[37m";
    case ConsoleColor::kGreen: return "\x1b[92m";
    case ConsoleColor::kRed: return "\x1b[91m";
  }
  return "";
}

std::string_view ResetColorSequence() { return "\x1b[0m"; }

// Clears the screen and the scroll-back, then homes the cursor.
std::string_view ClearScreenSequence() { return "\x1b[H\x1b[2J\x1b[3J"; }

}  // namespace tovrik::platform
