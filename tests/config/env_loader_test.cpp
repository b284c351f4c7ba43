#include "config/env_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik::EnvLoader {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

class EnvLoaderTest : public ::testing::Test {
 protected:
  // Loads `content` from a file and returns what the load logged.
  std::string LoadText(std::string_view content) {
    std::string path = dir_.Write("tovrik.env", content);
    ::testing::internal::CaptureStdout();
    LoadFromFile(path);
    return ::testing::internal::GetCapturedStdout();
  }
  test::ScopedSettings settings_;
  test::TempDir dir_;
};

TEST_F(EnvLoaderTest, LoadsTableAndProcessEnvironment) {
  std::string log = LoadText("A=1\nEMPTY=\nB=\"two words\"\nA=3\n");
  EXPECT_EQ("3", Get("A"));
  EXPECT_EQ("", Get("EMPTY", "fallback"));  // empty is a value
  EXPECT_EQ("two words", Get("B"));
  EXPECT_STREQ("3", getenv("A"));
  EXPECT_STREQ("", getenv("EMPTY"));
  EXPECT_THAT(log, HasSubstr("Loading environment from: " + dir_.Path("tovrik.env")));
  EXPECT_THAT(log, HasSubstr("Loaded 3 environment variables"));
}

TEST_F(EnvLoaderTest, EmptyValueGivesTheDefaultsOfTypedLookups) {
  (void)LoadText("N=\nF=\n");
  EXPECT_EQ(7, GetInt("N", 7));
  EXPECT_TRUE(GetBool("F", true));
}

TEST_F(EnvLoaderTest, SecondLoadNeverForgetsAKey) {
  (void)LoadText("OLD=1\nKEEP=a\n");
  std::string log = LoadText("KEEP=b\n");
  EXPECT_EQ("1", Get("OLD"));
  EXPECT_EQ("b", Get("KEEP"));
  EXPECT_STREQ("1", getenv("OLD"));
  EXPECT_THAT(log, HasSubstr("Loaded 2 environment variables"));
  // An overwritten key keeps its first place.
  auto table = LoadedVariables();
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ("OLD", table.begin()->first);
}

TEST_F(EnvLoaderTest, LookupFallsBackToProcessEnvironmentThenDefault) {
  settings_.Set("TOVRIK_TEST_FROM_ENV", " 12 ");
  EXPECT_EQ(" 12 ", Get("TOVRIK_TEST_FROM_ENV"));
  EXPECT_EQ(12, GetInt("TOVRIK_TEST_FROM_ENV", 0));
  EXPECT_EQ(std::nullopt, Get("TOVRIK_TEST_UNSET"));
  EXPECT_EQ("dflt", Get("TOVRIK_TEST_UNSET", "dflt"));
  settings_.Set("TOVRIK_TEST_FLAG", " true");
  EXPECT_FALSE(GetBool("TOVRIK_TEST_FLAG", false));  // not trimmed
  // Table keys are exact: a lower-case key does not answer upper case from
  // the table (Linux environment names are case-sensitive too).
  (void)LoadText("lower=x\n");
  EXPECT_EQ(std::nullopt, Get("LOWER"));
}

TEST_F(EnvLoaderTest, MissingFileLogsWarningAndChangesNothing) {
  ::testing::internal::CaptureStdout();
  LoadFromFile(dir_.Path("absent.env"));
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("warn: EnvLoader[0]\n      Environment file not found: " +
                dir_.Path("absent.env") + "\n",
            log);
  EXPECT_TRUE(LoadedVariables().empty());
}

TEST_F(EnvLoaderTest, VariableTheSystemRefusesEndsTheLoadWithAnError) {
  std::string log = LoadText("GOOD=1\nBAD=a\0b\nLATER=2\n"s);
  // The table holds every line; copying stops at the refused variable.
  EXPECT_EQ("2", Get("LATER"));
  EXPECT_STREQ("1", getenv("GOOD"));
  EXPECT_EQ(nullptr, getenv("LATER"));
  EXPECT_THAT(log, HasSubstr("fail: EnvLoader[0]\n      Error loading environment file\n"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Loaded ")));
}

TEST_F(EnvLoaderTest, HostileFileContentLoadsWithoutCrashing) {
  std::string content = "\xEF\xBB\xBFX1=\xC3\x28\rX2=" + std::string(200000, 'v') +
                        "\r\n\xFF\xFE=\x80\n" + std::string(100000, '=') + "\n";
  (void)LoadText(content);
  EXPECT_EQ("\xEF\xBF\xBD(", Get("X1"));
  EXPECT_EQ(200000u, Get("X2")->size());
}

}  // namespace
}  // namespace tovrik::EnvLoader
