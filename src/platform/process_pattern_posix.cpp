// Matching a kill pattern against the Linux process table as pgrep -f does:
// regcomp(REG_EXTENDED | REG_NOSUB) and regexec against each command line,
// in the table's locale. The literal runs that every match must hold are
// looked for first, so that most entries cost a substring search instead of
// a regexec; the answer is regexec's alone.

#include <regex.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/process_table_posix.h"

namespace tovrik::platform {
namespace {

constexpr std::string_view kSpecial = "\\^$.[]|()*+?{}";

bool IsSpecial(char c) { return kSpecial.find(c) != std::string_view::npos; }

bool IsQuantifier(char c) {
  return c == '*' || c == '+' || c == '?' || c == '{';
}

// The index just past the bracket expression that opens at `at`; npos when
// it does not close.
size_t SkipBracket(std::string_view p, size_t at) {
  size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  while (i < p.size()) {
    if (p[i] == ']') return i + 1;
    if (p[i] == '[' && i + 1 < p.size() &&
        (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
      const char close[] = {p[i + 1], ']'};
      const size_t end = p.find(std::string_view(close, 2), i + 2);
      if (end == std::string_view::npos) return end;
      i = end + 2;
      continue;
    }
    ++i;
  }
  return std::string_view::npos;
}

// Runs the calling thread under `locale` while it lives.
class ScopedLocale {
 public:
  explicit ScopedLocale(locale_t locale) : previous_(uselocale(locale)) {}
  ~ScopedLocale() { uselocale(previous_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  locale_t previous_;
};

// A compiled pattern, freed with its owner.
class Regex {
 public:
  explicit Regex(const std::string& pattern)
      : ok_(regcomp(&regex_, pattern.c_str(), REG_EXTENDED | REG_NOSUB) == 0) {}
  ~Regex() {
    if (ok_) regfree(&regex_);
  }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool ok() const { return ok_; }
  bool Matches(const std::string& text) const {
    return regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t regex_;
  bool ok_;
};

// The longest argument a program may be given (Linux's MAX_ARG_STRLEN less
// the terminator): a longer pattern never reaches pgrep.
size_t PatternLimit() {
  static const size_t limit =
      32 * static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 1;
  return limit;
}

}  // namespace

std::vector<std::string> RequiredLiterals(std::string_view p) {
  // Any alternative may do without any run.
  if (p.find('|') != std::string_view::npos) return {};
  std::vector<std::string> runs;
  std::string run;
  auto end_run = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  int depth = 0;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    std::optional<char> literal;
    size_t next = i + 1;
    if (c == '\\') {
      if (next == p.size()) return {};
      if (IsSpecial(p[next])) literal = p[next];  // not \w, \<, \1 and such
      ++next;
    } else if (c == '[') {
      next = SkipBracket(p, i);
      if (next == std::string_view::npos) return {};
    } else if (c == '{') {  // an interval: its digits are no text
      next = p.find('}', i);
      if (next == std::string_view::npos) return {};
      ++next;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return {};
    } else if (!IsSpecial(c) && static_cast<unsigned char>(c) < 0x80) {
      literal = c;
    }
    const bool optional = next < p.size() && IsQuantifier(p[next]);
    if (literal && depth == 0 && !optional) {
      run += *literal;
    } else {
      end_run();
    }
    i = next;
  }
  end_run();
  if (depth != 0) return {};
  // The longest first: it rules out the most entries.
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return a.size() > b.size();
  });
  return runs;
}

std::vector<int32_t> MatchingProcesses(const ProcessTable& table,
                                       std::string_view pattern) {
  std::vector<int32_t> pids;
  if (pattern.size() > PatternLimit() ||
      pattern.find('\0') != std::string_view::npos) {
    return pids;
  }
  ScopedLocale in(table.rules ? table.rules->locale : CLocale());
  const Regex regex{std::string(pattern)};
  if (!regex.ok()) return pids;
  const std::vector<std::string> literals = RequiredLiterals(pattern);
  for (const ProcessEntry& entry : table.processes) {
    const bool ruled_out =
        std::any_of(literals.begin(), literals.end(), [&](const auto& l) {
          return memmem(entry.command_line.data(), entry.command_line.size(),
                        l.data(), l.size()) == nullptr;
        });
    if (!ruled_out && regex.Matches(entry.command_line)) {
      pids.push_back(entry.pid);
    }
  }
  return pids;
}

}  // namespace tovrik::platform
