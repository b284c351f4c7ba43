// The escaping of texts in written JSON: the one place that turns UTF-8 text
// into the body of a JSON string. Characters U+0020..U+007E are copied except
// " & ' + < > ` (written \u0022 \u0026 \u0027 \u002B \u003C \u003E \u0060) and
// the backslash (\\); backspace, tab, line feed, form feed and carriage return
// become \b \t \n \f \r; every other control character, U+007F and everything
// above U+007E becomes \uXXXX with upper-case hex digits of its UTF-16 code
// units (two escaped surrogate halves beyond U+FFFF). The slash stays as is.
// The output is therefore pure ASCII. Invalid UTF-8 is written as \uFFFD, one
// per maximal ill-formed subsequence (the Unicode recommendation; a truncated
// sequence, a stray continuation byte, an overlong form or an encoded
// surrogate each give one \uFFFD per subpart). Pure functions, thread-safe;
// EscapeJsonTextTo never throws.

#ifndef TOVRIK_API_JSON_ESCAPE_H_
#define TOVRIK_API_JSON_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrik {

// No input byte gives more than this many output bytes.
inline constexpr size_t kMaxEscapedBytesPerInputByte = 6;

// Writes the escaped form of `text` (without the surrounding quotes) at `out`
// and returns the end of what was written.
// REQUIRES: `out` has room for kMaxEscapedBytesPerInputByte * text.size().
char* EscapeJsonTextTo(std::string_view text, char* out) noexcept;

// The escaped form of `text`, without quotes.
std::string EscapeJsonText(std::string_view text);

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_ESCAPE_H_
