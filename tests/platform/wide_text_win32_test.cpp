#include "platform/wide_text_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace tovrik::platform {
namespace {

TEST(WideTextWin32Test, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case kCases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},
      {"\xF0\x90\x90\x80", L"\U00010400"},  // a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(c.utf16, Widen(c.utf8));
    EXPECT_EQ(c.utf8, Narrow(c.utf16));
  }
  // Malformed input becomes U+FFFD instead of failing the conversion.
  EXPECT_EQ(L"a\uFFFDb", Widen("a\xFF"
                               "b"));
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b",
      Narrow(std::wstring(L"a\xD800"
                          L"b")));
}

// Paths built from UTF-8 keep non-ASCII names that a narrow
// std::filesystem::path would garble.
TEST(WideTextWin32Test, PathsKeepUtf8Names) {
  const std::string name = "C:/services/d\xC3\xA9mo \xE2\x82\xAC";
  EXPECT_EQ(L"C:/services/d\u00E9mo \u20AC", PathOf(name).native());
  EXPECT_EQ(name, TextOf(PathOf(name)));
}

TEST(WideTextWin32Test, ErrorTextsHaveNoLineEnd) {
  const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
  EXPECT_EQ("open C:/x: " + text,
            Win32Failure("open", "C:/x", ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace tovrik::platform
