/*
 * Writes go to the stream and are flushed at once, so a prompt without a line end is visible
 * before the read that follows it, and colour and clear requests take the same path but do nothing
 * when terminal_ is false.
 */
#include "cli/cli_console.h"

#include <iostream>

namespace tovrik {

CliConsole& CliConsole::Standard() {
  static CliConsole console(std::cin, std::cout, platform::StdoutIsTerminal());
  return console;
}

void CliConsole::WriteLine(std::string_view line) {
  out_ << line << '\n';
  out_.flush();
}

void CliConsole::Write(std::string_view text) {
  out_ << text;
  out_.flush();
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
  if (terminal_) Write(platform::ForegroundSequence(color));
}

void CliConsole::ResetColor() {
  if (terminal_) Write(platform::ResetColorSequence());
}

void CliConsole::Clear() {
  if (terminal_) Write(platform::ClearScreenSequence());
}

}  // namespace tovrik
