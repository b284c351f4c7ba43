#include "platform/wildcard_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrik::platform {
namespace {

bool Matches(std::string_view pattern, std::string_view name) {
  std::optional<WildcardPattern> parsed = WildcardPattern::Parse(pattern);
  return parsed && parsed->Matches(name);
}

TEST(WildcardPatternTest, MatchesWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  };
  const Case kCases[] = {
      // Plain names match whole, letter case aside.
      {"notepad", "notepad", true},
      {"NotePad", "notepad", true},
      {"notepad", "NOTEPAD", true},
      {"note", "notepad", false},
      {"pad", "notepad", false},
      {"notepad", "notepad.exe", false},
      {"notepad.exe", "notepad", false},
      {" ", " ", true},
      {" ", "", false},
      {"", "", true},
      {"", "a", false},
      {"\xC3\x84pfel", "\xC3\xA4PFEL", true},  // Äpfel, äPFEL
      // Runs and single characters.
      {"*", "", true},
      {"*", "anything", true},
      {"note*", "notepad", true},
      {"*pad", "notepad", true},
      {"*te*", "notepad", true},
      {"n*d", "nd", true},
      {"n**d", "notepad", true},
      {"*x*", "notepad", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"n?tepad", "NOTEPAD", true},
      {"??", "\xC3\xA4x", true},  // a character, not a byte
      {"*?", "", false},
      // Sets and ranges.
      {"[bc]ook", "book", true},
      {"[bc]ook", "cook", true},
      {"[bc]ook", "hook", false},
      {"[BC]ook", "book", true},
      {"[bc]ook", "BOOK", true},
      {"[a-l]ook", "look", true},
      {"[a-l]ook", "took", false},
      {"[A-L]ook", "look", true},
      {"[a-l]ook", "LOOK", true},
      {"app[0-9]", "app7", true},
      {"app[0-9]", "app", false},
      {"app[0-9]", "app10", false},
      {"[_0-9x]", "x", true},
      {"[_0-9x]", "_", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a-c-e]", "d", false},  // a-c, then "-" and "e"
      {"[a-c-e]", "-", true},
      {"[!x]rite", "write", false},  // no negation: ! and x
      {"[!x]rite", "!rite", true},
      {"[^x]y", "^y", true},
      {"[[]x", "[x", true},
      {"[a]", "a", true},
      {"[a-a]", "A", true},
      // The backtick escape.
      {"a`*b", "a*b", true},
      {"a`*b", "aXb", false},
      {"a`?b", "a?b", true},
      {"a`?b", "aXb", false},
      {"br`[1`]", "br[1]", true},
      {"br`[1]", "br[1]", true},  // a lone ] is plain
      {"br[1]", "br1", true},
      {"br[1]", "br[1]", false},
      {"w`rite", "write", true},
      {"a``b", "a`b", true},
      {"a`", "a`", true},  // a backtick at the end stands for itself
      {"[`]]", "]", true},
      {"[a`-c]", "b", false},  // the escaped - makes no range
      {"[a`-c]", "-", true},
      {"x]", "x]", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "pattern=\"" << c.pattern << "\" name=\""
                                    << c.name << "\"");
    EXPECT_EQ(c.want, Matches(c.pattern, c.name));
  }
}

// The patterns Windows' listing refuses match nothing at all.
TEST(WildcardPatternTest, RefusesUnclosedSetsAndReversedRanges) {
  const char* kInvalid[] = {"[",     "a[b",     "[abc", "[a-", "[]",
                            "[z-a]", "x[9-0]y", "[`]",  "*[a"};
  for (const char* pattern : kInvalid) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(std::nullopt, WildcardPattern::Parse(pattern));
  }
  EXPECT_TRUE(WildcardPattern::Parse("[a-z]").has_value());
}

}  // namespace
}  // namespace tovrik::platform
