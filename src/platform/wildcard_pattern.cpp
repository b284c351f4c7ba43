#include "platform/wildcard_pattern.h"

#include <cstddef>

#include "base/case_mapping.h"
#include "base/text.h"

namespace tovrik::platform {
namespace {

constexpr char32_t kEscape = U'`';

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) {
    out.push_back(text::DecodeUtf8(text, &pos));
  }
  return out;
}

// The character at `*i` of `cps`, taking a backtick and the character after
// it as that character; advances `*i` past what it took.
char32_t TakeCharacter(const std::u32string& cps, size_t* i) {
  if (cps[*i] == kEscape && *i + 1 < cps.size()) ++*i;
  return cps[(*i)++];
}

}  // namespace

std::optional<WildcardPattern> WildcardPattern::Parse(std::string_view text) {
  const std::u32string cps = CodePoints(text);
  WildcardPattern pattern;
  for (size_t i = 0; i < cps.size();) {
    Element e;
    if (cps[i] == U'*') {
      ++i;
      // A run of stars means what one does.
      if (!pattern.elements_.empty() &&
          pattern.elements_.back().kind == Kind::kAnyRun) {
        continue;
      }
      e.kind = Kind::kAnyRun;
    } else if (cps[i] == U'?') {
      ++i;
      e.kind = Kind::kAnyOne;
    } else if (cps[i] == U'[') {
      ++i;
      e.kind = Kind::kSet;
      bool closed = false;
      while (i < cps.size()) {
        if (cps[i] == U']') {
          ++i;
          closed = true;
          break;
        }
        const char32_t first = TakeCharacter(cps, &i);
        char32_t last = first;
        if (i + 1 < cps.size() && cps[i] == U'-' && cps[i + 1] != U']') {
          ++i;
          last = TakeCharacter(cps, &i);
          if (last < first) return std::nullopt;
        }
        e.set.push_back({first, last});
      }
      if (!closed || e.set.empty()) return std::nullopt;
    } else {
      e.literal = text::SimpleLowerCase(TakeCharacter(cps, &i));
    }
    pattern.elements_.push_back(std::move(e));
  }
  return pattern;
}

bool WildcardPattern::Accepts(const Element& e, char32_t c, char32_t lower) {
  switch (e.kind) {
    case Kind::kLiteral:
      return e.literal == lower;
    case Kind::kAnyOne:
      return true;
    case Kind::kSet:
      for (const Range& r : e.set) {
        if ((r.first <= c && c <= r.last) ||
            (r.first <= lower && lower <= r.last) ||
            (text::SimpleLowerCase(r.first) <= lower &&
             lower <= text::SimpleLowerCase(r.last))) {
          return true;
        }
      }
      return false;
    case Kind::kAnyRun:
      break;
  }
  return false;
}

bool WildcardPattern::Matches(std::string_view name) const {
  const std::u32string cps = CodePoints(name);
  std::u32string lower = cps;
  for (char32_t& c : lower) c = text::SimpleLowerCase(c);
  // Each element but a run takes one character, so a failed step only ever
  // goes back to the latest run, which then takes one character more.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t p = 0, s = 0, run = kNone, resume = 0;
  const size_t m = elements_.size();
  while (s < cps.size()) {
    if (p < m && elements_[p].kind == Kind::kAnyRun) {
      run = p++;
      resume = s;
    } else if (p < m && Accepts(elements_[p], cps[s], lower[s])) {
      ++p;
      ++s;
    } else if (run != kNone) {
      p = run + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < m && elements_[p].kind == Kind::kAnyRun) ++p;
  return p == m;
}

}  // namespace tovrik::platform
