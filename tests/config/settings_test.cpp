#include "config/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "config/env_loader.h"
#include "platform/environment.h"
#include "testing/saved_env.h"

namespace tovrik::Settings {
namespace {

// Takes `key` out of the process environment for the test and puts back
// what the process had.
struct UnsetForTest {
  explicit UnsetForTest(const char* key) : saved({key}) {
    test::SavedEnv::Put(key, std::nullopt);
  }
  test::SavedEnv saved;
};

std::function<std::string()> AsText(const TextSetting& s) {
  return [&s] { return s.Read(); };
}
std::function<std::string()> AsText(const IntSetting& s) {
  return [&s] { return std::to_string(s.Read()); };
}
std::function<std::string()> AsText(const FlagSetting& s) {
  return [&s] { return s.Read() ? "true" : "false"; };
}
std::function<std::string()> AsText(const FolderSetting& s) {
  return [&s] { return s.Read(); };
}

// Given a setting absent from the settings table and the environment, its
// read gives the default; given a value, the read gives that value.
TEST(SettingsTest, EachReadsItsDefaultWhenAbsentAndItsValueWhenSet) {
  struct Case {
    const char* key;
    std::function<std::string()> read;  // the typed read, as text
    std::string absent;                 // what it reads with no value
    std::string value;                  // the value then set
    std::string present;                // what it reads with it
  };
  const Case kCases[] = {
      {kApiHost.key, AsText(kApiHost), "0.0.0.0", "127.0.0.1", "127.0.0.1"},
      {kApiPort.key, AsText(kApiPort), "3002", "4100", "4100"},
      {kAutoStartEnabled.key, AsText(kAutoStartEnabled), "true", "off",
       "false"},
      {kLogDirectory.key, AsText(kLogDirectory), "logs", "", ""},
      {kLogLevel.key, AsText(kLogLevel), "Information", "Warning", "Warning"},
      {kLogMaxFileSizeMb.key, AsText(kLogMaxFileSizeMb), "10", "64", "64"},
      {kLogMaxFiles.key, AsText(kLogMaxFiles), "5", "9", "9"},
      {kGuardianEnabled.key, AsText(kGuardianEnabled), "true", "no", "false"},
      {kGuardianMonitorIntervalMs.key, AsText(kGuardianMonitorIntervalMs),
       "2000", "250", "250"},
      {kGuardianMaxRestartAttempts.key, AsText(kGuardianMaxRestartAttempts),
       "3", "7", "7"},
      {kGuardianRestartCooldownMinutes.key,
       AsText(kGuardianRestartCooldownMinutes), "5", "0", "0"},
      {kServicesDownloadPath.key, AsText(kServicesDownloadPath),
       platform::DefaultServicesRoot(), "/srv/packages", "/srv/packages"},
      {kVersionFolderEnabled.key, AsText(kVersionFolderEnabled), "true", "0",
       "false"},
      {kVersionRetentionCount.key, AsText(kVersionRetentionCount), "3", "12",
       "12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    ASSERT_FALSE(EnvLoader::LoadedVariables().Contains(c.key))
        << "an earlier load in this process set it";
    UnsetForTest unset(c.key);
    EXPECT_EQ(c.absent, c.read());
    ASSERT_TRUE(platform::SetEnv(c.key, c.value).ok());
    EXPECT_EQ(c.present, c.read());
  }
}

// The services root takes an empty value for unset, but a value of blanks
// is a folder name like any other.
TEST(SettingsTest, ServicesRootTakesEmptyForUnsetButKeepsBlanks) {
  struct Case {
    std::string value;
    std::string want;
  };
  const Case kCases[] = {
      {"", platform::DefaultServicesRoot()},
      {" ", " "},
      {"relative/root", "relative/root"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "value=\"" << c.value << "\"");
    ASSERT_FALSE(
        EnvLoader::LoadedVariables().Contains(kServicesDownloadPath.key));
    UnsetForTest unset(kServicesDownloadPath.key);
    ASSERT_TRUE(platform::SetEnv(kServicesDownloadPath.key, c.value).ok());
    EXPECT_EQ(c.want, kServicesDownloadPath.Read());
  }
}

}  // namespace
}  // namespace tovrik::Settings
