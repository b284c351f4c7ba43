// The escape sequences of console.h: the same on every system (Windows
// consoles read them once virtual-terminal processing is on).

#include "platform/console.h"

namespace tovrik::platform {

std::string_view ForegroundSequence(ConsoleColor color) {
  switch (color) {
    case ConsoleColor::kGray:
      return "\x1b[37m";
    case ConsoleColor::kGreen:
      return "\x1b[92m";
    case ConsoleColor::kRed:
      return "\x1b[91m";
  }
  return "";
}

std::string_view ResetColorSequence() { return "\x1b[0m"; }

// Clears the screen and the scroll-back, then homes the cursor.
std::string_view ClearScreenSequence() { return "\x1b[H\x1b[2J\x1b[3J"; }

}  // namespace tovrik::platform
