#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace tovrik::platform {
namespace {

// Windows compares variable names without regard to case, also beyond
// ASCII; the hidden per-drive entries have names that begin with "=".
TEST(EnvironmentWin32Test, NamesCompareWithoutRegardToCase) {
  struct Case {
    const char* entry;
    const char* name;
    bool want;
  };
  const Case kCases[] = {
      {"Path=C:\\x", "PATH", true},
      {"path=", "Path", true},
      {"PATHEXT=.exe", "PATH", false},
      {"PATH=1", "PATHEXT", false},
      {"\xC3\x84"
       "bc=1",
       "\xC3\xA4"
       "BC",
       true},  // Äbc and äBC
      {"=C:=C:\\dir", "=C:", true},
      {"=C:=C:\\dir", "C:", false},
      {"NOVALUE", "NOVALUE", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.entry << " / " << c.name);
    EXPECT_EQ(c.want, EntrySetsVariable(c.entry, c.name));
  }
}

// A profile's PATH replaces the inherited Path instead of standing beside
// it, where the child would see either.
TEST(EnvironmentWin32Test, OverlayReplacesANameSpelledInAnotherCase) {
  std::vector<std::string> block = {"Path=C:\\old", "Other=1"};
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"PATH", "C:\\new"}};
  OverlayEnvironment(block, pairs);
  EXPECT_EQ((std::vector<std::string>{"Other=1", "PATH=C:\\new"}), block);
}

// Values travel as UTF-8 both ways, an empty value is a value, and the
// process block (which children copy) holds what was set.
TEST(EnvironmentWin32Test, SetAndGetKeepUtf8AndEmptyValues) {
  const std::string name = "TOVRIK_WIN32_TEST_\xC3\x9C";  // Ü
  const std::string value = "v\xC3\xA4lue \xE2\x82\xAC";  // välue €
  ASSERT_TRUE(SetEnv(name, value).ok());
  EXPECT_EQ(value, GetEnv(name));
  EXPECT_EQ(value, GetEnv("tovrik_win32_test_\xC3\xBC"));  // ü
  const std::vector<std::string> snapshot = EnvironmentSnapshot();
  EXPECT_NE(snapshot.end(),
            std::find(snapshot.begin(), snapshot.end(), name + "=" + value));

  ASSERT_TRUE(SetEnv(name, "").ok());
  EXPECT_EQ(std::optional<std::string>(""), GetEnv(name));

  const std::string long_value(5000, 'x');
  ASSERT_TRUE(SetEnv(name, long_value).ok());
  EXPECT_EQ(long_value, GetEnv(name));

  SetEnvironmentVariableW(L"TOVRIK_WIN32_TEST_\u00DC", nullptr);
  EXPECT_EQ(std::nullopt, GetEnv(name));
}

TEST(EnvironmentWin32Test, RefusesNamesTheSystemCannotHold) {
  EXPECT_EQ("invalid environment variable name 'A=B'",
            SetEnv("A=B", "1").error());
  EXPECT_EQ("invalid environment variable name ''", SetEnv("", "1").error());
}

// The limit of one variable is counted in UTF-16 units, as the system
// counts it: "é" takes two bytes but one unit.
TEST(EnvironmentWin32Test, EntryLimitCountsUtf16Units) {
  const size_t kLongestValue = kMaxEnvironmentEntry - 1 - 2;  // "K=", NUL
  std::string fits;
  for (size_t i = 0; i < kLongestValue; ++i) fits += "\xC3\xA9";
  EXPECT_EQ(std::nullopt, EnvironmentEntryProblem("K", fits));
  EXPECT_EQ(
      "it is longer than a started program can receive (32767 characters)",
      EnvironmentEntryProblem("K", fits + "x"));
  EXPECT_EQ("it holds a NUL character",
            EnvironmentEntryProblem("K", std::string("a\0b", 3)));
}

}  // namespace
}  // namespace tovrik::platform
