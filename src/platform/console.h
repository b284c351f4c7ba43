// Console control for command output: whether standard output is a
// terminal, and the escape sequences that set the foreground colours of the
// standard 16-colour palette, reset them and clear the screen. Sequences are
// only worth writing to a terminal. Pure apart from the terminal test.

#ifndef TOVRIK_PLATFORM_CONSOLE_H_
#define TOVRIK_PLATFORM_CONSOLE_H_

#include <string_view>

namespace tovrik::platform {

enum class ConsoleColor { kGray = 7, kGreen = 10, kRed = 12 };

// True when standard output is a terminal.
bool StdoutIsTerminal();

std::string_view ForegroundSequence(ConsoleColor color);
std::string_view ResetColorSequence();
std::string_view ClearScreenSequence();

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CONSOLE_H_
