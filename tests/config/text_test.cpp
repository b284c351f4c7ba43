#include "config/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tovrik::text {
namespace {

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
