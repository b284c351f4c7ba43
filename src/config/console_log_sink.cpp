#include "config/console_log_sink.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

#include "platform/console.h"
#include "platform/local_time.h"

namespace tovrik {
namespace {

constexpr std::string_view kIndent = "      ";

// One lock for every console sink, fallback loggers included, so that
// entries of different set-ups never interleave on the shared stream.
std::mutex& ConsoleMutex() {
  static std::mutex mu;
  return mu;
}

// ANSI colours of the tag, as the usual console formatter paints them.
std::string_view LevelColour(LogLevel level) {
  switch (level) {
    case LogLevel::kTrace:
    case LogLevel::kDebug:
      return "\x1b[37m\x1b[40m";
    case LogLevel::kInformation:
      return "\x1b[32m\x1b[40m";
    case LogLevel::kWarning:
      return "\x1b[1m\x1b[33m\x1b[40m";
    case LogLevel::kError:
      return "\x1b[30m\x1b[41m";
    case LogLevel::kCritical:
      return "\x1b[1m\x1b[37m\x1b[41m";
    case LogLevel::kNone:
      break;
  }
  return "";
}

// Appends `text` indented, as one line. A message holds the values of its
// template, names and paths from a hand-written file among them, so its
// control characters, line ends included, are made visible: a value cannot
// steer the terminal or forge an entry.
void AppendIndented(std::string_view text, std::string* out) {
  out->append(kIndent);
  out->append(platform::VisibleControls(text));
  out->push_back('\n');
}

}  // namespace

std::string_view LevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::kTrace:
      return "trce";
    case LogLevel::kDebug:
      return "dbug";
    case LogLevel::kInformation:
      return "info";
    case LogLevel::kWarning:
      return "warn";
    case LogLevel::kError:
      return "fail";
    case LogLevel::kCritical:
      return "crit";
    case LogLevel::kNone:
      break;
  }
  return "none";
}

std::string FormatLocalTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since_epoch = t.time_since_epoch();
  const auto secs = duration_cast<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
  std::time_t tt = static_cast<std::time_t>(secs.count());
  if (millis < 0) {  // times before 1970 round toward the earlier second
    millis += 1000;
    --tt;
  }
  const std::tm tm = platform::LocalCalendarTime(tt);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}",
                     tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, millis);
}

std::string FormatConsoleEntry(const LogEntry& entry,
                               const ConsoleLogOptions& options) {
  std::string out;
  out.reserve(entry.message.size() + entry.category.size() + 64);
  if (options.timestamp) {
    out += FormatLocalTimestamp(entry.time);
    out.push_back(' ');
  }
  if (options.colour) {
    out += LevelColour(entry.level);
    out += LevelTag(entry.level);
    out += "\x1b[39m\x1b[22m\x1b[49m";
  } else {
    out += LevelTag(entry.level);
  }
  out += ": ";
  out += entry.category;
  out += fmt::format("[{}]\n", entry.event_id);
  AppendIndented(entry.message, &out);
  if (!entry.error.empty()) AppendIndented(entry.error, &out);
  return out;
}

void ConsoleLogSink::Write(const LogEntry& entry) noexcept {
  try {
    std::string text = FormatConsoleEntry(entry, options_);
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    (void)platform::WriteToConsole(out_, text);  // counted for the command
  } catch (...) {
    // Nothing sensible is left to report a failing console to.
  }
}

}  // namespace tovrik
