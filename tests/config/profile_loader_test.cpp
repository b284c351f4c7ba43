#include "config/profile_loader.h"

#include <gtest/gtest.h>

#include "config/env_loader.h"
#include "testing/scoped_environment.h"

namespace tovrik::EnvLoader {
namespace {

std::vector<std::string> Keys(const ProcessProfiles& p) {
  std::vector<std::string> keys;
  // Keys are collected in the table's own order, so comparing the result checks the order as well
  // as the content.
  for (const auto& [key, profile] : p.Profiles) keys.push_back(key);
  return keys;
}

// Each test starts from an empty settings table and leaves none behind.
class ProfileLoaderTest : public ::testing::Test {
 protected:
  void Apply(std::initializer_list<std::string_view> lines) {
    settings_.Apply(lines);
  }
  test::ScopedSettings settings_;
};

TEST_F(ProfileLoaderTest, ListEndsAtFirstMissingNumber) {
  Apply({"PROCESS_1_NAME=one", "PROCESS_1_PATH=/bin/one",
         "PROCESS_3_NAME=three", "PROCESS_3_PATH=/bin/three"});
  EXPECT_EQ((std::vector<std::string>{"one"}), Keys(LoadProcessProfiles()));
}

TEST_F(ProfileLoaderTest, MissingFirstProfileGivesEmptyTableWithWarning) {
  Apply({"PROCESS_1_NAME=named-only", "PROCESS_2_NAME=two",
         "PROCESS_2_PATH=/bin/two"});
  ::testing::internal::CaptureStdout();
  ProcessProfiles p = LoadProcessProfiles();
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(p.Profiles.empty());
  EXPECT_EQ(
      "warn: EnvLoader[0]\n      No process profiles found in "
      "environment, using defaults\n",
      log);
}

TEST_F(ProfileLoaderTest, ReadsAllHundredAndNeverTheHundredAndFirst) {
  for (int n = 1; n <= 101; ++n) {
    std::string p = "PROCESS_" + std::to_string(n);
    ProcessLine(p + "_NAME=p" + std::to_string(n));
    ProcessLine(p + "_PATH=/bin/x");
  }
  ProcessProfiles p = LoadProcessProfiles();
  EXPECT_EQ(100u, p.Profiles.size());
  EXPECT_EQ(nullptr, p.Find("p101"));
}

TEST_F(ProfileLoaderTest, LaterSameLowerCaseNameReplacesInFirstPlace) {
  Apply({"PROCESS_1_NAME=App", "PROCESS_1_PATH=/bin/first",
         "PROCESS_2_NAME=zed", "PROCESS_2_PATH=/bin/zed", "PROCESS_3_NAME=app",
         "PROCESS_3_PATH=/bin/second"});
  ::testing::internal::CaptureStdout();
  ProcessProfiles p = LoadProcessProfiles();
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ((std::vector<std::string>{"app", "zed"}), Keys(p));
  EXPECT_EQ("/bin/second", p.Find("APP")->Path.Get());
  EXPECT_EQ("app", p.Find("app")->Name.Get());
  EXPECT_NE(std::string::npos,
            log.find("Loaded process profile 'App' from environment"));
  EXPECT_NE(std::string::npos,
            log.find("Loaded process profile 'app' from environment"));
}

TEST_F(ProfileLoaderTest, FieldsTakeTheirDefaults) {
  Apply({"PROCESS_1_NAME=pkg", "PROCESS_1_ZIP_URL=http://h/p.zip",
         "PROCESS_1_ARGS="});
  auto p = LoadProcessProfiles().Find("pkg");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ("", p->Path.Get());  // URL only: path empty
  EXPECT_EQ(std::optional<std::string>(""), p->Arguments.Get());  // not absent
  EXPECT_EQ(std::nullopt, p->WorkingDirectory.Get());
  EXPECT_EQ(std::nullopt, p->KillPattern.Get());
  EXPECT_EQ(std::nullopt, p->EnvironmentVariables.Get());
  EXPECT_EQ(std::nullopt, p->LatestVersion.Get());
  EXPECT_TRUE(p->AutoDownloadOnStartup.Get());
  EXPECT_TRUE(p->UseVersionedFolders.Get());
  EXPECT_EQ(3, p->VersionRetentionCount.Get());
}

TEST_F(ProfileLoaderTest, VersionSettingsFallBackToGlobalDefaults) {
  Apply({"VERSION_RETENTION_COUNT=5", "VERSION_FOLDER_ENABLED=off",
         "PROCESS_1_NAME=a", "PROCESS_1_PATH=/a",
         "PROCESS_1_VERSION_RETENTION_COUNT=many", "PROCESS_2_NAME=b",
         "PROCESS_2_PATH=/b", "PROCESS_2_VERSION_RETENTION_COUNT=0",
         "PROCESS_2_USE_VERSIONED_FOLDERS=YES", "PROCESS_2_AUTO_DOWNLOAD=no"});
  ProcessProfiles p = LoadProcessProfiles();
  EXPECT_EQ(5, p.Find("a")->VersionRetentionCount.Get());
  EXPECT_FALSE(p.Find("a")->UseVersionedFolders.Get());
  EXPECT_EQ(0, p.Find("b")->VersionRetentionCount.Get());
  EXPECT_TRUE(p.Find("b")->UseVersionedFolders.Get());
  EXPECT_FALSE(p.Find("b")->AutoDownloadOnStartup.Get());
}

TEST_F(ProfileLoaderTest, ParseEnvironmentVariablesFollowsTheEnvSyntax) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::optional<std::string_view> text;
    std::optional<Pairs> want;
  };
  const Case kCases[] = {
      {"A=1;B=2;A=3", Pairs{{"A", "3"}, {"B", "2"}}},
      {"A=1;junk;B=2", Pairs{{"A", "1"}, {"B", "2"}}},
      {";;A=1;", Pairs{{"A", "1"}}},
      {"K='quoted';Q=\"dq\"", Pairs{{"K", "quoted"}, {"Q", "dq"}}},
      {"URL=a=b=c", Pairs{{"URL", "a=b=c"}}},
      {" K = v ", Pairs{{"K", "v"}}},
      {" =v", Pairs{{"", "v"}}},  // blank key stays
      {"=v", std::nullopt},
      {";", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text=" << c.text.value_or("(absent)"));
    auto got = ParseEnvironmentVariables(c.text);
    ASSERT_EQ(c.want.has_value(), got.has_value());
    if (!got) continue;
    Pairs pairs(got->begin(), got->end());
    EXPECT_EQ(*c.want, pairs);
  }
}

}  // namespace
}  // namespace tovrik::EnvLoader
