// Leveled logging of message templates with named placeholders, such as
// "Registered process '{ProfileName}' with PID {ProcessId}": each placeholder
// is replaced, in order, by the text of the next value ("{{" and "}}" stand
// for literal braces). A LoggerFactory is one logging set-up (a sink and a
// minimum level); a Logger is a category bound to one factory, and keeps that
// factory alive. Sinks format and write whole entries; where they write is
// theirs. Loggers are cheap to copy and safe to use from any thread; logging
// never throws.

#ifndef TOVRIK_CONFIG_LOGGER_H_
#define TOVRIK_CONFIG_LOGGER_H_

#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/status.h"

namespace tovrik {

enum class LogLevel : int {
  kTrace = 0,
  kDebug = 1,
  kInformation = 2,
  kWarning = 3,
  kError = 4,
  kCritical = 5,
  kNone = 6,
};

// The level a name stands for: Trace, Debug, Information, Warning, Error,
// Critical or None in any letter case, white space at either end ignored.
std::optional<LogLevel> LogLevelByName(std::string_view name);

struct LogEntry {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::kInformation;
  std::string_view category;
  int event_id = 0;
  std::string_view message;  // the rendered template
  std::string_view error;    // description of an attached error, or empty
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes one entry whole. Must be thread-safe and must not throw.
  virtual void Write(const LogEntry& entry) noexcept = 0;
};

class Logger;

class LoggerFactory : public std::enable_shared_from_this<LoggerFactory> {
 public:
  LoggerFactory(std::shared_ptr<LogSink> sink, LogLevel minimum_level)
      : sink_(std::move(sink)), minimum_level_(minimum_level) {}

  Logger CreateLogger(std::string category) const;
  LogLevel minimum_level() const { return minimum_level_; }
  LogSink& sink() const { return *sink_; }

 private:
  std::shared_ptr<LogSink> sink_;
  LogLevel minimum_level_;
};

// Text of one template value, as the log shows it.
std::string ToLogText(std::string_view s);
inline std::string ToLogText(const std::string& s) { return s; }
inline std::string ToLogText(const char* s) { return s ? s : "(null)"; }
std::string ToLogText(bool b);  // "True" / "False"
std::string ToLogText(double d);
template <typename T>
requires std::is_integral_v<T> std::string ToLogText(T v) {
  return std::to_string(v);
}
template <typename T>
std::string ToLogText(const std::optional<T>& v) {
  return v ? ToLogText(*v) : std::string("(null)");
}

// Replaces each placeholder of `tmpl` in order with the next of `values`;
// placeholders beyond the values stay as written.
std::string RenderTemplate(std::string_view tmpl,
                           std::initializer_list<std::string> values);

// Text that describes an exception attached to an entry.
std::string DescribeError(const std::exception& e);

class Logger {
 public:
  Logger(std::shared_ptr<const LoggerFactory> factory, std::string category)
      : factory_(std::move(factory)), category_(std::move(category)) {}

  const std::string& category() const { return category_; }
  bool IsEnabled(LogLevel level) const;

  // Writes one entry when `level` is enabled. `error` describes an attached
  // failure (empty for none); `event_id` is 0 for the system's own lines.
  void Write(LogLevel level, int event_id, std::string_view tmpl,
             std::initializer_list<std::string> values,
             std::string_view error) const noexcept;

  template <typename... A>
  void Log(LogLevel level, std::string_view tmpl, const A&... args) const {
    if (IsEnabled(level)) Write(level, 0, tmpl, {ToLogText(args)...}, {});
  }
  template <typename... A>
  void LogError(LogLevel level, const std::exception& e, std::string_view tmpl,
                const A&... args) const {
    if (IsEnabled(level))
      Write(level, 0, tmpl, {ToLogText(args)...}, DescribeError(e));
  }
  // The same with a failed Status as the attached error. REQUIRES: !ok().
  template <typename... A>
  void LogError(LogLevel level, const Status& failure, std::string_view tmpl,
                const A&... args) const {
    if (IsEnabled(level))
      Write(level, 0, tmpl, {ToLogText(args)...}, failure.error());
  }

  template <typename... A>
  void Debug(std::string_view tmpl, const A&... args) const {
    Log(LogLevel::kDebug, tmpl, args...);
  }
  template <typename... A>
  void Information(std::string_view tmpl, const A&... args) const {
    Log(LogLevel::kInformation, tmpl, args...);
  }
  template <typename... A>
  void Warning(std::string_view tmpl, const A&... args) const {
    Log(LogLevel::kWarning, tmpl, args...);
  }
  template <typename... A>
  void Error(std::string_view tmpl, const A&... args) const {
    Log(LogLevel::kError, tmpl, args...);
  }

 private:
  std::shared_ptr<const LoggerFactory> factory_;
  std::string category_;
};

}  // namespace tovrik

#endif  // TOVRIK_CONFIG_LOGGER_H_
