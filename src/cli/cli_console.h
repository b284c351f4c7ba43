// The console that commands talk to: a line reader, a line writer and the
// colour and clear-screen controls, over streams so that tests can drive a
// command with string streams. Text written through WriteLine and Write has
// its control characters in visible form (platform::VisibleControls): it may
// hold names and paths from a hand-written file, which must not steer the
// terminal or forge lines. The line ends and the colour and clear sequences
// are the console's own and written as they are, the sequences only when the
// console says it is a terminal. A stream that fails is an error: its
// exception, or std::ios_base::failure, passes to the caller, so a failed
// read is never taken for the end of input. Not thread-safe: a command runs
// alone.

#ifndef TOVRIK_CLI_CLI_CONSOLE_H_
#define TOVRIK_CLI_CLI_CONSOLE_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tovrik {

class CliConsole {
 public:
  CliConsole(std::istream& in, std::ostream& out, bool terminal);

  // The process's standard input and output.
  static CliConsole& Standard();

  // Writes `line` and a line end in one write, then flushes.
  void WriteLine(std::string_view line = {});
  // Writes `text` without a line end, then flushes.
  void Write(std::string_view text);
  // The next line without its line end; absent at the end of input.
  std::optional<std::string> ReadLine();

  void SetForeground(platform::ConsoleColor color);
  void ResetColor();
  void Clear();

 private:
  // Writes `text` as it is, then flushes.
  void Emit(std::string_view text);

  std::istream& in_;
  std::ostream& out_;
  bool terminal_;
};

}  // namespace tovrik

#endif  // TOVRIK_CLI_CLI_CONSOLE_H_
