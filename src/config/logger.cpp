#include "config/logger.h"

#include <fmt/format.h>

#include <cmath>
#include <typeinfo>
#include <utility>

#include "base/text.h"

namespace tovrik {

std::optional<LogLevel> LogLevelByName(std::string_view name) {
  const std::string word = text::ToLowerInvariant(text::Trim(name));
  constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"trace", LogLevel::kTrace},
      {"debug", LogLevel::kDebug},
      {"information", LogLevel::kInformation},
      {"warning", LogLevel::kWarning},
      {"error", LogLevel::kError},
      {"critical", LogLevel::kCritical},
      {"none", LogLevel::kNone},
  };
  for (const auto& [level_name, level] : kNames) {
    if (word == level_name) return level;
  }
  return std::nullopt;
}

Logger LoggerFactory::CreateLogger(std::string category) const {
  // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns the factory.
  return Logger(shared_from_this(), std::move(category));
}

std::string ToLogText(std::string_view s) { return std::string(s); }

std::string ToLogText(bool b) { return b ? "True" : "False"; }

std::string ToLogText(double d) { return fmt::format("{}", d); }

std::string RenderTemplate(std::string_view tmpl,
                           std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  auto next = values.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    // Doubled braces are taken first: "{{{A}}}" with the value x gives "{x}".
    if ((c == '{' || c == '}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
      out.push_back(c);  // "{{" or "}}"
      ++i;
      continue;
    }
    if (c == '{') {
      size_t close = tmpl.find('}', i + 1);
      // Only the order of placeholders counts, not their names; with no value left or no closing
      // brace, the brace is copied as text.
      if (close != std::string_view::npos && next != values.end()) {
        out += *next++;
        i = close;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string DescribeError(const std::exception& e) { return e.what(); }

bool Logger::IsEnabled(LogLevel level) const {
  return level != LogLevel::kNone && level >= factory_->minimum_level();
}

void Logger::Write(LogLevel level, int event_id, std::string_view tmpl,
                   std::initializer_list<std::string> values,
                   std::string_view error) const noexcept {
  if (!IsEnabled(level)) return;
  try {
    std::string message = RenderTemplate(tmpl, values);
    // The entry only holds views of category_, the local message and the caller's error, so a sink
    // must copy what it keeps after Write returns.
    LogEntry entry;
    entry.time = std::chrono::system_clock::now();
    entry.level = level;
    entry.category = category_;
    entry.event_id = event_id;
    entry.message = message;
    entry.error = error;
    factory_->sink().Write(entry);
  } catch (...) {
    // Out of memory while rendering: the entry is lost, the caller goes on.
  }
}

}  // namespace tovrik
