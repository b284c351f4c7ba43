// Matching a kill pattern against the Linux process table as pgrep -f does:
// regcomp(REG_EXTENDED | REG_NOSUB) and regexec against each command line,
// in the table's locale. The literal runs that every match must hold are
// looked for first, so that most entries cost a substring search; a pattern
// of plain characters, "." and anchors (most kill patterns) is then matched
// byte by byte where that reading is provably regexec's, and only the other
// patterns and lines reach regexec, compiled at the first line that needs it.

#include <regex.h>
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

// Stands for "." among the atoms of a plain pattern; never a plain character.
constexpr char kAnyByte = '\x80';

// A pattern of plain ASCII characters (escaped special ones among them), "."
// and the anchors "^" first and "$" last, such as "^/bin/sleep 100.42$".
// Command lines are ASCII in every locale but a UTF-8 one (the escaping sees
// to that), and in UTF-8 an ASCII byte is always a character of its own. So
// such a pattern matches exactly where its bytes do, "." standing for one
// byte, on every ASCII line; and without a "." on every line at all (glibc
// matches such patterns byte by byte itself).
struct PlainPattern {
  std::string atoms;  // kAnyByte for each "."
  bool at_start = false;
  bool at_end = false;
  bool any_byte = false;  // holds a "."
};

// The plain reading of `p`; none when `p` is not of that form or matches
// without a character (as "^" or "" do).
std::optional<PlainPattern> ReadPlainPattern(std::string_view p) {
  PlainPattern plain;
  size_t i = 0;
  if (!p.empty() && p[0] == '^') {
    plain.at_start = true;
    i = 1;
  }
  for (; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 == p.size() || !IsSpecial(p[i + 1])) return std::nullopt;
      plain.atoms += p[++i];
    } else if (c == '.') {
      plain.atoms += kAnyByte;
      plain.any_byte = true;
    } else if (c == '$' && i + 1 == p.size()) {
      plain.at_end = true;
    } else if (IsSpecial(c) || static_cast<unsigned char>(c) >= 0x80) {
      return std::nullopt;
    } else {
      plain.atoms += c;
    }
  }
  if (plain.atoms.empty()) return std::nullopt;
  return plain;
}

bool AtomsAt(const std::string& atoms, std::string_view line, size_t at) {
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i] != kAnyByte && atoms[i] != line[at + i]) return false;
  }
  return true;
}

bool MatchesPlain(const PlainPattern& p, std::string_view line) {
  const size_t n = p.atoms.size();
  if (line.size() < n) return false;
  if (p.at_start) {
    return (!p.at_end || line.size() == n) && AtomsAt(p.atoms, line, 0);
  }
  if (p.at_end) return AtomsAt(p.atoms, line, line.size() - n);
  for (size_t at = 0; at + n <= line.size(); ++at) {
    if (AtomsAt(p.atoms, line, at)) return true;
  }
  return false;
}

bool IsAscii(std::string_view line) {
  unsigned char bits = 0;
  for (char c : line) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// The atoms a plain pattern fixes at the start of every line it matches,
// in any locale: those before its first "." when it begins with "^".
std::string_view FixedLead(const PlainPattern& p) {
  if (!p.at_start) return {};
  return std::string_view(p.atoms).substr(0, p.atoms.find(kAnyByte));
}

// Likewise at the end: the atoms after its last "." when it ends with "$".
std::string_view FixedTail(const PlainPattern& p) {
  if (!p.at_end) return {};
  const size_t last = p.atoms.rfind(kAnyByte);
  return std::string_view(p.atoms).substr(last == std::string::npos ? 0
                                                                    : last + 1);
}

// One pattern matched against many lines. REQUIRES: the calling thread runs
// under the table's locale while it is used.
class Matcher {
 public:
  explicit Matcher(std::string_view pattern)
      : pattern_(pattern),
        literals_(RequiredLiterals(pattern)),
        plain_(ReadPlainPattern(pattern)) {
    if (plain_) {
      lead_ = FixedLead(*plain_);
      tail_ = FixedTail(*plain_);
    }
  }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Whether `line` matches; false for every line when the pattern does not
  // compile.
  bool Matches(const std::string& text) {
    const std::string_view line = text;
    if (plain_ && !plain_->any_byte) return MatchesPlain(*plain_, line);
    if (!line.starts_with(lead_) || !line.ends_with(tail_)) return false;
    if (RuledOut(line)) return false;
    if (plain_ && IsAscii(line)) return MatchesPlain(*plain_, line);
    if (!regex_) regex_.emplace(pattern_);
    return regex_->ok() && regex_->Matches(text);
  }

 private:
  bool RuledOut(std::string_view line) const {
    return std::any_of(literals_.begin(), literals_.end(), [&](const auto& l) {
      return line.find(l) == std::string_view::npos;
    });
  }

  const std::string pattern_;
  const std::vector<std::string> literals_;
  const std::optional<PlainPattern> plain_;
  std::string_view lead_;       // into plain_
  std::string_view tail_;       // into plain_
  std::optional<Regex> regex_;  // compiled at the first line that needs it
};

// Calls `found(pid)` for each entry of `table` that matches `pattern`, in
// table order, while it returns true. A pattern pgrep would refuse (longer
// than any argument, holding NUL, not compiling) matches nothing.
template <typename Found>
void ForEachMatch(const ProcessTable& table, std::string_view pattern,
                  Found found) {
  if (pattern.size() > PatternLimit() ||
      pattern.find('\0') != std::string_view::npos) {
    return;
  }
  ScopedLocale in(table.rules ? table.rules->locale : CLocale());
  Matcher matcher(pattern);
  for (const ProcessEntry& entry : table.processes) {
    if (matcher.Matches(entry.command_line) && !found(entry.pid)) return;
  }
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
  ForEachMatch(table, pattern, [&](int32_t pid) {
    pids.push_back(pid);
    return true;
  });
  return pids;
}

bool AnyProcessMatches(const ProcessTable& table, std::string_view pattern) {
  bool found = false;
  ForEachMatch(table, pattern, [&](int32_t) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace tovrik::platform
