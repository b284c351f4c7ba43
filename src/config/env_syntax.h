// The text syntax of the environment file and of the typed settings, as
// pure functions over text: splitting into lines, one KEY=value line with
// its quotes and escapes, the quote stripping shared with the _ENV syntax,
// and the readings of integer and flag settings. Nothing here touches the
// settings table; nothing throws beyond std::bad_alloc.

#ifndef TOVRIK_CONFIG_ENV_SYNTAX_H_
#define TOVRIK_CONFIG_ENV_SYNTAX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrik::EnvSyntax {

// The file's text as lines: a leading UTF-8 BOM skipped, invalid UTF-8
// repaired, split at CR LF, LF or CR. A final line end adds no empty line.
std::vector<std::string> SplitLines(std::string_view content);

// The (key, value) that one line sets, or nothing for a blank line, a
// comment, a line without "=" or one whose key is empty.
std::optional<std::pair<std::string, std::string>> ParseLine(
    std::string_view line);

// `value` without one enclosing pair of double or single quotes, when it is
// at least two characters long and both begins and ends with that quote.
std::string_view StripQuotes(std::string_view value);

// Applies the escapes \n, \r, \t and \\, each over the whole text in turn.
std::string ApplyEscapes(std::string_view value);

// A decimal 32-bit integer with optional ASCII white space around it and an
// optional sign; nothing for any other text or a value out of range.
std::optional<int32_t> ParseInt32(std::string_view text);

// true for "true", "1", "yes", "on" and false for "false", "0", "no", "off",
// in any letter case and without trimming; nothing for any other text.
std::optional<bool> ParseFlag(std::string_view text);

}  // namespace tovrik::EnvSyntax

#endif  // TOVRIK_CONFIG_ENV_SYNTAX_H_
