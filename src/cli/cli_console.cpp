#include "cli/cli_console.h"

#include <istream>
#include <ostream>

namespace tovrik {

CliConsole::CliConsole(std::istream& in, std::ostream& out, bool terminal)
    : in_(in), out_(out), terminal_(terminal) {
  in_.exceptions(std::ios_base::badbit);
  out_.exceptions(std::ios_base::badbit);
}

CliConsole& CliConsole::Standard() {
  static CliConsole console(platform::StandardInput(),
                            platform::StandardOutput(),
                            platform::StdoutIsTerminal());
  return console;
}

void CliConsole::WriteLine(std::string_view line) {
  std::string text = platform::VisibleControls(line);
  text.push_back('\n');
  Emit(text);
}

void CliConsole::Write(std::string_view text) {
  Emit(platform::VisibleControls(text));
}

std::optional<std::string> CliConsole::ReadLine() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  // Input with CRLF line ends still carries the '\r' after getline, so "list\r" is returned as
  // "list".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void CliConsole::SetForeground(platform::ConsoleColor color) {
  if (terminal_) Emit(platform::ForegroundSequence(color));
}

void CliConsole::ResetColor() {
  if (terminal_) Emit(platform::ResetColorSequence());
}

void CliConsole::Clear() {
  if (terminal_) Emit(platform::ClearScreenSequence());
}

// Every write is tried afresh: a stream left bad by an earlier failure
// would otherwise drop the text without a word.
void CliConsole::Emit(std::string_view text) {
  out_.clear();
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
}

}  // namespace tovrik
