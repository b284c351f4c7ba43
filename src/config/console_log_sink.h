// The console log output: each entry as a header line
//   [time stamp ]tag: Category[event id]
// followed by the message on the next line, indented by six blanks, and an
// attached error on the line after it, indented the same way; their control
// characters, line ends included, are in visible form. The tag is
// the four-letter level ("trce", "dbug", "info", "warn", "fail", "crit"),
// coloured only when asked to. The optional time stamp is local time as
// "yyyy-MM-dd HH:mm:ss.fff ". Entries are written whole, one at a time, to
// standard output and flushed through platform::WriteToConsole, which counts
// a failed write; thread-safe, never throws.

#ifndef TOVRIK_CONFIG_CONSOLE_LOG_SINK_H_
#define TOVRIK_CONFIG_CONSOLE_LOG_SINK_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "config/logger.h"

namespace tovrik {

struct ConsoleLogOptions {
  bool timestamp = false;  // prefix each entry with the local time
  bool colour = false;     // colour the level tag (only for a terminal)
};

class ConsoleLogSink : public LogSink {
 public:
  explicit ConsoleLogSink(ConsoleLogOptions options, std::FILE* out = stdout)
      : options_(options), out_(out) {}

  void Write(const LogEntry& entry) noexcept override;

 private:
  ConsoleLogOptions options_;
  std::FILE* out_;
};

// The whole text of one entry under `options`, ending with a line end.
std::string FormatConsoleEntry(const LogEntry& entry,
                               const ConsoleLogOptions& options);

// Local time as "yyyy-MM-dd HH:mm:ss.fff".
std::string FormatLocalTimestamp(std::chrono::system_clock::time_point t);

// The four-letter tag of `level` in a log line ("info", "warn", ...).
std::string_view LevelTag(LogLevel level);

}  // namespace tovrik

#endif  // TOVRIK_CONFIG_CONSOLE_LOG_SINK_H_
