// Culture-independent text helpers shared by every layer: white-space tests
// and trimming over UTF-8 (the Unicode white-space set), invariant
// lower-casing, ordinal comparison, and the repair of invalid UTF-8. All
// functions are pure, never throw beyond std::bad_alloc, and are thread-safe.

#ifndef TOVRIK_BASE_TEXT_H_
#define TOVRIK_BASE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik::text {

// True for the code points that Unicode classes as white space (the ASCII
// blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000).
bool IsWhiteSpace(char32_t c);

// `s` without leading and trailing white space (Unicode set above).
std::string_view Trim(std::string_view s);
std::string_view TrimStart(std::string_view s);

// True when `s` is empty or holds only white space.
bool IsBlank(std::string_view s);

// True when `s` is absent, empty or only white space.
inline bool IsBlankOrAbsent(const std::optional<std::string>& s) {
  return !s || IsBlank(*s);
}

// `s` lower-cased by invariant (culture-independent) rules: Unicode's simple
// case mapping (case_mapping.h). Invalid UTF-8 is kept as it is.
std::string ToLowerInvariant(std::string_view s);

// `s` with every ill-formed UTF-8 sequence replaced by one U+FFFD, as the
// program's one decoder (utf8.h) reads it.
std::string RepairUtf8(std::string_view s);

// Decodes the code point at `s[*pos]` and advances *pos past it. An
// ill-formed sequence yields U+FFFD and advances past its maximal subpart
// (utf8.h). REQUIRES: *pos < s.size().
char32_t DecodeUtf8(std::string_view s, size_t* pos);

// The length of `s` counted in UTF-16 code units, the usual measure of a
// text's characters (a code point above U+FFFF counts twice).
size_t Utf16Length(std::string_view s);

// Appends the UTF-8 form of `c` to `out`.
void AppendUtf8(char32_t c, std::string* out);

// True when `name` names one entry of a folder and nothing else: not empty,
// not "." or "..", and without "/", "\" or NUL.
bool IsPlainName(std::string_view name);

}  // namespace tovrik::text

#endif  // TOVRIK_BASE_TEXT_H_
