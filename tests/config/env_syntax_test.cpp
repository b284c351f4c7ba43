#include "config/env_syntax.h"

#include <gtest/gtest.h>

namespace tovrik::EnvSyntax {
namespace {

TEST(EnvSyntaxTest, ParseLineFollowsTheLineRules) {
  struct Case {
    std::string_view line;
    bool sets;
    std::string_view key;
    std::string_view value;
  };
  // The first "=" splits the line, so "KEY==x" gives "=x". Quotes go only as a matching pair: a
  // lone quote cannot be both ends and stays, while two quotes give an empty value.
  const Case kCases[] = {
      {"KEY=value", true, "KEY", "value"},
      {"  KEY  =  value  ", true, "KEY", "value"},
      {"KEY=", true, "KEY", ""},
      {"KEY==x", true, "KEY", "=x"},
      {"KEY=a#b", true, "KEY", "a#b"},
      {"KEY=\" spaced \"", true, "KEY", " spaced "},
      {"KEY='single'", true, "KEY", "single"},
      {"KEY=\"mixed'", true, "KEY", "\"mixed'"},
      {"KEY=\"", true, "KEY", "\""},
      {"KEY=\"\"", true, "KEY", ""},
      {"KEY=a\"b\"c", true, "KEY", "a\"b\"c"},
      {"lower=x", true, "lower", "x"},
      {"", false, "", ""},
      {"   \t ", false, "", ""},
      {"# comment=x", false, "", ""},
      {"   # indented=x", false, "", ""},
      {"=value", false, "", ""},
      {"  =value", false, "", ""},
      {"no equals sign", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "line=\"" << c.line << "\"");
    auto parsed = ParseLine(c.line);
    // A wrong result ends the test here, so the lines below read the pair only when a key was
    // expected.
    ASSERT_EQ(c.sets, parsed.has_value());
    if (!parsed) continue;
    EXPECT_EQ(c.key, parsed->first);
    EXPECT_EQ(c.value, parsed->second);
  }
}

TEST(EnvSyntaxTest, EscapesRunOneAfterAnother) {
  struct Case {
    std::string_view raw;
    std::string_view want;
  };
  const Case kCases[] = {
      {R"(C:\tools\app)", "C:\tools\\app"},  // \t becomes a tab
      {R"(a\\nb)", "a\\\nb"},                // a, backslash, LF, b
      {R"(line1\nline2\r\n)", "line1\nline2\r\n"},
      {R"(x\\y)", "x\\y"},
      {"/usr/local/bin", "/usr/local/bin"},
      {R"(\q)", R"(\q)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "raw=" << c.raw);
    EXPECT_EQ(c.want, ApplyEscapes(c.raw));
  }
  // Quoted values get the escapes too.
  EXPECT_EQ("a\tb", ParseLine(R"(K="a\tb")")->second);
}

TEST(EnvSyntaxTest, SplitLinesHandlesEveryLineEndAndBadBytes) {
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "", "d"}),
            SplitLines("a\r\nb\nc\r\rd"));
  EXPECT_EQ((std::vector<std::string>{"A=1"}), SplitLines("\xEF\xBB\xBF"
                                                          "A=1\n"));
  // Invalid UTF-8 is read with replacement characters; NUL bytes stay.
  EXPECT_EQ(
      (std::vector<std::string>{"A=\xEF\xBF\xBDz", std::string("B=\0x", 4)}),
      SplitLines(std::string("A=\xFFz\nB=\0x", 9)));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(EnvSyntaxTest, ParseInt32AcceptsOnlyPlainDecimals) {
  struct Case {
    std::string_view text;
    std::optional<int32_t> want;
  };
  const Case kCases[] = {
      {"42", 42},
      {" 42 ", 42},
      {"\t+7\n", 7},
      {"-12", -12},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1.5", std::nullopt},
      {"1,000", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c.text << "\"");
    EXPECT_EQ(c.want, ParseInt32(c.text));
  }
}

TEST(EnvSyntaxTest, ParseFlagAcceptsKnownWordsInAnyCaseUntrimmed) {
  struct Case {
    std::string_view text;
    std::optional<bool> want;
  };
  const Case kCases[] = {
      {"true", true},
      {"TRUE", true},
      {"Yes", true},
      {"on", true},
      {"1", true},
      {"false", false},
      {"OFF", false},
      {"No", false},
      {"0", false},
      {" true", std::nullopt},
      {"2", std::nullopt},
      {"", std::nullopt},
      {"maybe", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=\"" << c.text << "\"");
    EXPECT_EQ(c.want, ParseFlag(c.text));
  }
}

}  // namespace
}  // namespace tovrik::EnvSyntax
