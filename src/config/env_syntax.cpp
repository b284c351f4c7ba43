#include "config/env_syntax.h"

#include <limits>

#include "base/text.h"

namespace tovrik::EnvSyntax {
namespace {

// `s` with every occurrence of the two-character `from`, left to right,
// replaced by the single character `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, char to) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.substr(i, from.size()) == from) {
      out.push_back(to);
      // The loop's own ++i takes the last step; `from` must not be empty, or i would stay in place
      // for ever.
      i += from.size() - 1;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  std::string text = text::RepairUtf8(content);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text, start, i - start);
    // CR LF counts as one line end: "a\r\nb\n" gives "a" and "b", with no empty line between them.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start);
  return lines;
}

std::optional<std::pair<std::string, std::string>> ParseLine(
    std::string_view line) {
  std::string_view rest = text::TrimStart(line);
  if (rest.empty() || rest.front() == '#') return std::nullopt;
  // The first "=" splits, so "URL=a=b" gives the value "a=b".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  std::string_view key = text::Trim(line.substr(0, eq));
  if (key.empty()) return std::nullopt;
  // Quotes go after trimming and before the escapes, so blanks inside quotes and a line feed made
  // from \n both survive.
  std::string_view value = StripQuotes(text::Trim(line.substr(eq + 1)));
  return std::make_pair(std::string(key), ApplyEscapes(value));
}

std::string_view StripQuotes(std::string_view value) {
  // The size check keeps a lone quote, whose front and back are the same character.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string ApplyEscapes(std::string_view value) {
  std::string out = ReplaceAll(value, "\\n", '\n');
  out = ReplaceAll(out, "\\r", '\r');
  out = ReplaceAll(out, "\\t", '\t');
  return ReplaceAll(out, "\\\\", '\\');
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stops long digit runs before int64_t can overflow, yet lets 2147483648 through, since
    // "-2147483648" is valid; the range check after the sign refuses it when positive.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      return std::nullopt;
    }
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::optional<bool> ParseFlag(std::string_view text) {
  std::string lower = text::ToLowerInvariant(text);
  if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") {
    return true;
  }
  if (lower == "false" || lower == "0" || lower == "no" || lower == "off") {
    return false;
  }
  return std::nullopt;
}

}  // namespace tovrik::EnvSyntax
