#include "api/json_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tovrik {
namespace {

struct EscapeCase {
  std::string_view text;
  std::string_view want;
};

void ExpectEscapes(const EscapeCase* begin, const EscapeCase* end) {
  for (const EscapeCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c->text << "\"");
    EXPECT_EQ(c->want, EscapeJsonText(c->text));
  }
}

TEST(JsonEscapeTest, CopiesPrintableAsciiAndTheSlash) {
  const EscapeCase kCases[] = {
      {"", ""},
      {"abc XYZ 0189", "abc XYZ 0189"},
      {"~!#$%()*,-./:;=?@[]^_{|}", "~!#$%()*,-./:;=?@[]^_{|}"},
      {"/usr/local/bin", "/usr/local/bin"},
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, EscapesTheHtmlSensitiveCharactersAsUnicode) {
  const EscapeCase kCases[] = {
      {"\"", "\\u0022"},
      {"&", "\\u0026"},
      {"'", "\\u0027"},
      {"+", "\\u002B"},
      {"<", "\\u003C"},
      {">", "\\u003E"},
      {"`", "\\u0060"},
      {"<&>+", "\\u003C\\u0026\\u003E\\u002B"},
      {"Profile 'web' not found", "Profile \\u0027web\\u0027 not found"},
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, DoublesBackslashes) {
  const EscapeCase kCases[] = {
      {"\\", "\\\\"},
      {"C:\\tools\\app.exe", "C:\\\\tools\\\\app.exe"},
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, ControlCharactersUseShortFormsOrUpperCaseHex) {
  const EscapeCase kCases[] = {
      {"\b", "\\b"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\f", "\\f"},
      {"\r", "\\r"},
      {"line1\nline2", "line1\\nline2"},
      {std::string_view("\0", 1), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x0B", "\\u000B"},
      {"\x1B", "\\u001B"},
      {"\x1F", "\\u001F"},
      {"\x7F", "\\u007F"},
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, NonAsciiBecomesUtf16CodeUnits) {
  const EscapeCase kCases[] = {
      {"\u00E9", "\\u00E9"},  // é, two bytes
      {"caf\u00E9", "caf\\u00E9"},
      {"\u0080", "\\u0080"},  // smallest two-byte
      {"\u07FF", "\\u07FF"},  // largest two-byte
      {"\u0800", "\\u0800"},  // smallest three-byte
      {"\u20AC", "\\u20AC"},  // euro sign
      {"\uFEFF", "\\uFEFF"},
      {"\uFFFF", "\\uFFFF"},
      {"\U00010000", "\\uD800\\uDC00"},  // smallest four-byte
      {"\U0001F600", "\\uD83D\\uDE00"},  // grinning face
      {"\U0010FFFF", "\\uDBFF\\uDFFF"},  // largest code point
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
  const EscapeCase kCases[] = {
      {"\x80", "\\uFFFD"},             // stray continuation byte
      {"\xFF", "\\uFFFD"},             // never a lead byte
      {"\xF5\x80", "\\uFFFD\\uFFFD"},  // lead beyond U+10FFFF
      {"a\xE2\x82", "a\\uFFFD"},       // truncated at the end
      {"\xE2\x82"
       "A",
       "\\uFFFDA"},                               // cut by an ASCII byte
      {"\xF0\x9F\x98", "\\uFFFD"},                // truncated four-byte
      {"\xC0\xAF", "\\uFFFD\\uFFFD"},             // overlong slash
      {"\xE0\x80\x80", "\\uFFFD\\uFFFD\\uFFFD"},  // overlong three-byte
      {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},  // > U+10FFFF
      {"\xC3\x28", "\\uFFFD("},                              // bad second byte
      {"\xEF\xBF\xBD", "\\uFFFD"},                           // a real U+FFFD
  };
  ExpectEscapes(std::begin(kCases), std::end(kCases));
}

TEST(JsonEscapeTest, OutputIsPrintableAsciiForEveryByte) {
  // Given any byte, alone or repeated, the escaped text holds only printable
  // ASCII and stays within the room that writers reserve.
  for (int b = 0; b < 256; ++b) {
    for (size_t repeat : {1, 3}) {
      const std::string input(repeat, static_cast<char>(b));
      SCOPED_TRACE(testing::Message() << "byte " << b << " x" << repeat);
      const std::string out = EscapeJsonText(input);
      EXPECT_LE(out.size(), input.size() * kMaxEscapedBytesPerInputByte);
      for (char c : out) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
      }
    }
  }
}

}  // namespace
}  // namespace tovrik
