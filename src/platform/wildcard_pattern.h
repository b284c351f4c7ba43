// Process-name patterns as Windows' process listing reads them: a whole-name
// match without regard to case, in which `*` stands for any run of
// characters (none included), `?` for exactly one, and `[...]` for one
// character of a set of characters and ranges (`[abc]`, `[a-z]`, `[_0-9x]`);
// a backtick makes the character after it literal, inside a set too (a
// backtick at the very end stands for itself). Inside a set `^`, `!` and `[`
// are plain characters (there is no negation), and a `-` at either end of
// it is one too; a `]` outside a set is a plain character. A set that is
// never closed, or a range whose ends are reversed, makes the pattern
// invalid: such a pattern matches nothing. A pattern without any of these
// characters therefore matches exactly the names equal to it, letter case
// aside. Texts are UTF-8 and compared code point by code point, each under
// its simple lower-case mapping; a character is in a range when it, or its
// lower-case form, lies between the ends or between their lower-case forms.
// Pure; thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_PLATFORM_WILDCARD_PATTERN_H_
#define TOVRIK_PLATFORM_WILDCARD_PATTERN_H_

#include <optional>
#include <string_view>
#include <vector>

namespace tovrik::platform {

class WildcardPattern {
 public:
  // The pattern `text` reads as; nothing when it is invalid.
  static std::optional<WildcardPattern> Parse(std::string_view text);

  // Whether the whole of `name` matches.
  bool Matches(std::string_view name) const;

 private:
  enum class Kind { kLiteral, kAnyOne, kAnyRun, kSet };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Element {
    Kind kind = Kind::kLiteral;
    char32_t literal = 0;    // lower-case form; kLiteral only
    std::vector<Range> set;  // kSet only
  };

  WildcardPattern() = default;
  // Whether element `e` (not kAnyRun) accepts the character `c`, whose
  // lower-case form is `lower`.
  static bool Accepts(const Element& e, char32_t c, char32_t lower);

  std::vector<Element> elements_;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_WILDCARD_PATTERN_H_
