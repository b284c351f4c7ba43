// The text parsers of process_figures.h: plain text work, the same on every
// system.

#include "platform/process_figures.h"

#include <charconv>
#include <limits>

namespace tovrik::platform {
namespace {

constexpr std::string_view kBlanks = " \t";

// Parses the number at the start of `text` after blanks. It must end at a blank, a line feed or
// the end of the text: "\t 1234 kB" gives 1234, while "12x" gives nothing. A value too large for T
// is absent as well, and so is a negative one when T is unsigned.
template <typename T>
std::optional<T> LeadingNumber(std::string_view text) {
  const size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return std::nullopt;
  T value{};
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end == first) return std::nullopt;
  if (end != last && *end != ' ' && *end != '\t' && *end != '\n') {
    return std::nullopt;
  }
  return value;
}

// The rest of the line that begins with `key` + `separator`, or absent.
std::optional<std::string_view> LineAfter(std::string_view text,
                                          std::string_view key,
                                          char separator) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // The separator must follow the key directly, so a key that is merely the beginning of a
    // longer name does not match. The size test comes first and keeps line[key.size()] in range.
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        line[key.size()] == separator) {
      return line.substr(key.size() + 1);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> StatusNumber(std::string_view status,
                                    std::string_view key) {
  std::optional<std::string_view> rest = LineAfter(status, key, ':');
  if (!rest) return std::nullopt;
  return LeadingNumber<int64_t>(*rest);
}

std::optional<int64_t> StatusBytes(std::string_view status,
                                   std::string_view key) {
  std::optional<std::string_view> rest = LineAfter(status, key, ':');
  if (!rest || rest->find(" kB") == std::string_view::npos) return std::nullopt;
  std::optional<int64_t> kilobytes = LeadingNumber<int64_t>(*rest);
  // The upper bound is checked before multiplying, so the product cannot overflow: 1234 kB passes
  // and becomes 1263616 bytes.
  if (!kilobytes || *kilobytes < 0 ||
      *kilobytes > std::numeric_limits<int64_t>::max() / 1024) {
    return std::nullopt;
  }
  return *kilobytes * 1024;
}

std::optional<uint64_t> StatStartTicks(std::string_view stat) {
  // Fields after the name: state is the 1st of them, start time the 20th.
  constexpr int kStartField = 20;
  // The last parenthesis is searched for because the name may contain some itself. In "7 (a) b) S
  // 1 ..." the fields begin at "S".
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Each round skips the blanks, then either parses the wanted field or steps over the current
  // one. The process id and the name come before `rest`, so the 20th field here is the 22nd of the
  // whole text. A text that ends too early gives no value.
  for (int field = 1;; ++field) {
    const size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    if (field == kStartField) return LeadingNumber<uint64_t>(rest);
    const size_t end = rest.find(' ');
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
}

std::chrono::system_clock::time_point StartTimeFrom(
    std::chrono::system_clock::time_point boot, uint64_t ticks,
    int64_t ticks_per_second) {
  const auto hz = static_cast<uint64_t>(ticks_per_second);
  const auto whole = static_cast<int64_t>(ticks / hz);
  const auto part = static_cast<int64_t>((ticks % hz) * 1'000'000'000 / hz);
  return boot +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::seconds(whole) + std::chrono::nanoseconds(part));
}

bool IsMachine64Bit(std::string_view machine) {
  // Names such as "x86_64" and "aarch64" contain the digits; the two compared in full are 64-bit
  // architectures whose names do not. "i686" gives false.
  return machine.find("64") != std::string_view::npos || machine == "s390x" ||
         machine == "alpha";
}

double MillisecondsOf(int64_t seconds, int64_t microseconds) {
  // 2 seconds and 500 microseconds give 2000.5.
  return static_cast<double>(seconds) * 1000.0 +
         static_cast<double>(microseconds) / 1000.0;
}

}  // namespace tovrik::platform
