// The console that commands talk to: a line reader, a line writer and the
// colour and clear-screen controls, over streams so that tests can drive a
// command with string streams. Colour and clear sequences are written only
// when the console says it is a terminal. Not thread-safe: a command runs
// alone. Errors of the streams surface as exceptions of the streams.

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
  CliConsole(std::istream& in, std::ostream& out, bool terminal)
      : in_(in), out_(out), terminal_(terminal) {}

  // The process's standard input and output.
  static CliConsole& Standard();

  // Writes `line` and a line end, then flushes.
  void WriteLine(std::string_view line = {});
  // Writes `text` without a line end, then flushes.
  void Write(std::string_view text);
  // The next line without its line end; absent at the end of input.
  std::optional<std::string> ReadLine();

  void SetForeground(platform::ConsoleColor color);
  void ResetColor();
  void Clear();

 private:
  std::istream& in_;
  std::ostream& out_;
  bool terminal_;
};

}  // namespace tovrik

#endif  // TOVRIK_CLI_CLI_CONSOLE_H_
