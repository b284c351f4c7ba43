#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tovrik::text {
namespace {

// Shows the bytes of a text, so that a failing row of invalid UTF-8 can be
// read.
std::string Hex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : s) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(TextTest, IsWhiteSpaceIsTheUnicodeSetAndNothingNextToIt) {
  const char32_t kWhite[] = {' ',    '\t',   '\n',   '\v',   '\f',   '\r',
                             0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : kWhite) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t{c});
    EXPECT_TRUE(IsWhiteSpace(c));
  }
  const char32_t kNotWhite[] = {0,      0x08,   0x0E,   0x1F,   '!',    'a',
                                0x84,   0x86,   0x9F,   0x167F, 0x1681, 0x1FFF,
                                0x200B, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E,
                                0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD};
  for (char32_t c : kNotWhite) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t{c});
    EXPECT_FALSE(IsWhiteSpace(c));
  }
}

TEST(TextTest, TrimTakesWhiteSpaceCodePointsFromBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
    std::string_view trimmed_start;
  };
  const Case kCases[] = {
      {"", "", ""},
      {" \t\r\n\v\f", "", ""},
      {" a b ", "a b", "a b "},
      {"\xC2\xA0x\xE3\x80\x80", "x", "x\xE3\x80\x80"},      // U+00A0, U+3000
      {"\xE2\x80\xA8x\xE2\x80\x8A", "x", "x\xE2\x80\x8A"},  // U+2028, U+200A
      {"\xC2\x85x\xC2\x85", "x", "x\xC2\x85"},              // U+0085
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B stays
      {" \xFF ", "\xFF", "\xFF "},     // an invalid byte is no blank
      {"x \x80", "x \x80", "x \x80"},  // nor is a lone continuation byte
      {"x \xE2\x80", "x \xE2\x80", "x \xE2\x80"},  // nor a cut-off U+2000
      {std::string_view("\0 ", 2), std::string_view("\0", 1),
       std::string_view("\0 ", 2)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(Hex(c.trimmed), Hex(Trim(c.text)));
    EXPECT_EQ(Hex(c.trimmed_start), Hex(TrimStart(c.text)));
  }
}

TEST(TextTest, BlankMeansNothingButWhiteSpace) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\xC2\xA0\xE3\x80\x80"));
  EXPECT_FALSE(IsBlank(" . "));
  EXPECT_FALSE(IsBlank("\xE2\x80\x8B"));  // zero-width space
  EXPECT_FALSE(IsBlank("\xFF"));
  EXPECT_TRUE(IsBlankOrAbsent(std::nullopt));
  EXPECT_TRUE(IsBlankOrAbsent(std::string("  ")));
  EXPECT_FALSE(IsBlankOrAbsent(std::string(" x")));
}

TEST(TextTest, ToLowerInvariantMapsLettersAndKeepsEverythingElse) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case kCases[] = {
      {"", ""},
      {"AZaz09 @[`{", "azaz09 @[`{"},  // the neighbours of the letters
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},  // ÀÉÎ
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ: no final-sigma rule
      {"\xD0\x94\xD0\x96", "\xD0\xB4\xD0\xB6"},  // ДЖ
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // lower case, €
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // invalid bytes pass unchanged
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(Hex(c.want), Hex(ToLowerInvariant(c.text)));
  }
}

// Given a text and a position, DecodeUtf8 gives the code point there and
// the position after it; anything ill-formed is one U+FFFD for the longest
// start of it that could have begun a valid sequence.
TEST(TextTest, DecodeUtf8ReadsOneCodePointOrOneIllFormedSubpart) {
  struct Case {
    std::string_view text;
    size_t pos;
    char32_t want;
    size_t next;
  };
  const Case kCases[] = {
      {"a", 0, 'a', 1},
      {"\x7F", 0, 0x7F, 1},
      {"\xC2\x80", 0, 0x80, 2},
      {"x\xC3\xA9", 1, 0xE9, 3},
      {"\xE2\x82\xAC", 0, 0x20AC, 3},
      {"\xEF\xBF\xBF", 0, 0xFFFF, 3},
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3},  // a real U+FFFD moves on three
      {"\x80", 0, 0xFFFD, 1},          // lone continuation byte
      {"\xC0\x80", 0, 0xFFFD, 1},      // overlong two-byte forms
      {"\xC1\xBF", 0, 0xFFFD, 1},
      {"\xE0\x80\x80", 0, 0xFFFD, 1},      // overlong three-byte form
      {"\xF0\x80\x80\x80", 0, 0xFFFD, 1},  // overlong four-byte form
      {"\xED\xA0\x80", 0, 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0xFFFD, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0xFFFD, 1},
      {"\xFF", 0, 0xFFFD, 1},
      {"\xE2\x82", 0, 0xFFFD, 2},  // cut off at the end: one U+FFFD
      {"\xF0\x9F\x98", 0, 0xFFFD, 3},
      {"\xE2\x28\xA1", 0, 0xFFFD, 1},  // a bad continuation byte
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    size_t pos = c.pos;
    EXPECT_EQ(uint32_t{c.want}, uint32_t{DecodeUtf8(c.text, &pos)});
    EXPECT_EQ(c.next, pos);
  }
}

TEST(TextTest, AppendUtf8WritesTheShortestFormAtEveryLengthBoundary) {
  struct Case {
    char32_t c;
    std::string_view bytes;
  };
  const Case kCases[] = {
      {0, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t{c.c});
    std::string out = "x";
    AppendUtf8(c.c, &out);
    EXPECT_EQ(Hex("x" + std::string(c.bytes)), Hex(out));
    size_t pos = 1;
    EXPECT_EQ(uint32_t{c.c}, uint32_t{DecodeUtf8(out, &pos)});
    EXPECT_EQ(out.size(), pos);
  }
}

TEST(TextTest, Utf16LengthCountsCodeUnits) {
  struct Case {
    std::string_view text;
    size_t want;
  };
  const Case kCases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9\xE2\x82\xAC", 2},  // é€
      {"\xF0\x9F\x98\x80", 2},      // a surrogate pair
      {"a\xF4\x8F\xBF\xBF"
       "b",
       4},
      {"\xFF\xFE", 2},      // one per replaced byte
      {"\xF0\x9F\x98", 1},  // a cut-off four-byte form is one U+FFFD
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(c.want, Utf16Length(c.text));
  }
}

TEST(TextTest, RepairUtf8ReplacesOnlyWhatIsInvalid) {
  const std::string& r = kReplacement;
  struct Case {
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {r, r},  // a real U+FFFD is kept as it is
      {"\xC3\x28", r + "("},
      {"a\x80"
       "b",
       "a" + r + "b"},
      {"\xFF\xFE", r + r},
      {"\xED\xA0\x80", r + r + r},  // surrogate: each byte alone
      {"\xC0\xAF", r + r},          // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xE2\x82", r},  // cut off: the same count as the JSON writer gives
      {"\xF0\x9F\x98x", r + "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(Hex(c.want), Hex(RepairUtf8(c.text)));
  }
}

TEST(ToLowerInvariantTest, MapsEachLetterByItsSimpleCaseMapping) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case kCases[] = {
      {"Web-API 09 xyz", "web-api 09 xyz"},
      // Runs of letters, and the signs between them that stay.
      {"\u00C0\u00D6\u00D7\u00D8\u00DE\u00DF",
       "\u00E0\u00F6\u00D7\u00F8\u00FE\u00DF"},
      // Upper and lower case alternating.
      {"\u0100\u0101\u012E\u0139\u0148", "\u0101\u0101\u012F\u013A\u0148"},
      // Mappings that change the byte count.
      {"\u0130", "i"},
      {"\u212A\u2126", "k\u03C9"},
      {"\u1E9E", "\u00DF"},
      {"\u0178", "\u00FF"},
      // Title case and the capital of a digraph both go to the lower one.
      {"\u01C4\u01C5\u01C6", "\u01C6\u01C6\u01C6"},
      // Greek (no final-sigma rule), Cyrillic, Georgian, Cherokee, full width.
      {"\u03A3\u0391\u03C3", "\u03C3\u03B1\u03C3"},
      {"\u0416\u0401", "\u0436\u0451"},
      {"\u10A0\u13A0\uFF21", "\u2D00\uAB70\uFF41"},
      // Four-byte letters, up to the newest blocks.
      {"\U00010400\U0001E900\U0001E922\U00010570",
       "\U00010428\U0001E922\U0001E922\U00010597"},
      // No case at all.
      {"\u540D\u524D \U0001F7E2 \u00B5", "\u540D\u524D \U0001F7E2 \u00B5"},
      // Invalid UTF-8 and a real U+FFFD are kept byte for byte.
      {"A\xC3", "a\xC3"},
      {"\xFF\xC0\x80Z", "\xFF\xC0\x80z"},
      {"\xED\xA0\x80\u00C9", "\xED\xA0\x80\u00E9"},
      {"\uFFFD\u00C9", "\uFFFD\u00E9"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c.text << "\"");
    EXPECT_EQ(c.want, ToLowerInvariant(c.text));
  }
}

}  // namespace
}  // namespace tovrik::text
