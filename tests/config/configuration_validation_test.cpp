#include "config/configuration_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/env_loader.h"
#include "platform/files.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik::EnvLoader {
namespace {

using Texts = std::vector<std::string>;
using test::TempDir;

// The expected messages in the order they are added. An empty pair of braces in a row stands for a
// result without any.
struct Found {
  Texts errors;
  Texts warnings;
};

// Also ties validity to the errors alone: a result with nothing but warnings is still valid.
void ExpectFound(const Found& expected, const ValidationResult& result) {
  EXPECT_EQ(expected.errors, result.Errors);
  EXPECT_EQ(expected.warnings, result.Warnings);
  EXPECT_EQ(expected.errors.empty(), result.IsValid());
}

// Sets a kill pattern, because a profile without one draws a warning that would show up in every
// row.
ProcessProfile Profile(const std::string& name, const std::string& path) {
  ProcessProfile p;
  p.Name.Set(name);
  p.Path.Set(path);
  p.KillPattern.Set(std::string("pattern"));
  return p;
}

TEST(ValidateProfileTest, NameAndPathRows) {
  TempDir dir;
  const std::string script = dir.Write("run.sh", "echo\n");
  const std::string shebang = dir.Write("tool", "#!/bin/sh\necho\n");
  const std::string bom_shebang =
      dir.Write("bom-tool", "\xEF\xBB\xBF#!/usr/bin/env x");
  const std::string binary = dir.Write("prog",
                                       "\x7F"
                                       "ELF....");
  const std::string empty = dir.Write("empty", "");
  const std::string empty_script = dir.Write("empty.sh", "");
  const std::string missing = dir.Path("missing");
  const std::string p = "Profile 'app'";
  // Only Unix needs a script to name its interpreter.
  auto unix_only = [](std::vector<std::string> warnings) {
#ifdef _WIN32
    warnings.pop_back();
#endif
    return warnings;
  };
  struct Case {
    std::string name;
    std::string path;
    Found found;
  } cases[] = {
      {"app", "/bin/sh", {}},  // "/bin/" in the path
      {"app", script, {}},
      {"app", shebang, {}},
      {"app", bom_shebang, {}},
      {"app",
       binary,
       {{},
        unix_only({p + " may not be executable on Unix systems: " + binary})}},
      {"app",
       empty,
       {{},
        unix_only({p + " executable file is empty: " + empty,
                   p + " may not be executable on Unix systems: " + empty})}},
      {"app",
       empty_script,
       {{}, {p + " executable file is empty: " + empty_script}}},
      {"app", missing, {{}, {p + " path does not exist: " + missing}}},
      {"app", dir.Path(), {{}, {p + " path does not exist: " + dir.Path()}}},
      {"app", " ", {{p + " must have a path specified"}, {}}},
      {" \t", "/bin/sh", {{"Profile name cannot be empty"}, {}}},
      {std::string(100, 'n'), "/bin/sh", {}},
      {std::string(101, 'n'),
       "/bin/sh",
       {{},
        {"Profile name '" + std::string(101, 'n') +
         "' is very long (>100 characters)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " | " + c.path);
    ValidationResult result;
    ValidateProfile(Profile(c.name, c.path), result);
    ExpectFound(c.found, result);
  }
  // Characters are counted as UTF-16 units: U+1F600 is two of them.
  std::string faces;
  for (int i = 0; i < 50; ++i) faces += "\xF0\x9F\x98\x80";
  ValidationResult fifty;
  ValidateProfile(Profile(faces, "/bin/sh"), fifty);
  EXPECT_TRUE(fifty.Warnings.empty());
  faces += "x";
  ValidationResult more;
  ValidateProfile(Profile(faces, "/bin/sh"), more);
  EXPECT_EQ(
      Texts{"Profile name '" + faces + "' is very long (>100 characters)"},
      more.Warnings);
}

#ifndef _WIN32  // Windows reads no interpreter line
TEST(ValidateProfileTest, UnreadableExecutableIsAWarningAfterTheSizeCheck) {
  // A regular file of size 0 whose reading fails, whoever runs the test.
  const std::string mem = "/proc/self/mem";
  ASSERT_TRUE(platform::IsRegularFile(mem));
  ValidationResult result;
  ValidateProfile(Profile("app", mem), result);
  ExpectFound({{},
               {"Profile 'app' executable file is empty: " + mem,
                "Profile 'app' could not validate executable: read " + mem +
                    ": Input/output error"}},
              result);
}
#endif  // _WIN32

TEST(ValidateProfileTest, FolderPatternEnvironmentAndArgumentRows) {
  TempDir dir;
  const std::string p = "Profile 'app'";
  ProcessProfile profile = Profile("app", "/bin/sh");
  profile.WorkingDirectory.Set(dir.Path("gone"));
  profile.KillPattern.Set(std::string("a*b*c*d*"));
  EnvironmentMap variables;
  variables.Set("API_KEY", "v1");
  variables.Set("", "v2");
  variables.Set("A=B", "v3");
  variables.Set("my;Token", "v4");
  variables.Set("PLAIN", "password");
  variables.Set("MonkeyBusiness", "v5");  // "key" inside a longer word
  profile.EnvironmentVariables.Set(variables);
  profile.Arguments.Set(std::string(1001, 'a'));
  ValidationResult result;
  ValidateProfile(profile, result);
  ExpectFound(
      {{p + " has environment variable with empty key",
        p + " environment variable key contains invalid characters: A=B",
        p + " environment variable key contains invalid characters: my;Token"},
       {p + " working directory does not exist: " + dir.Path("gone"),
        p + " kill pattern has many wildcards, may be too broad: a*b*c*d*",
        p + " may contain sensitive data in environment variable: API_KEY",
        p + " may contain sensitive data in environment variable: my;Token",
        p + " may contain sensitive data in environment variable: "
            "MonkeyBusiness",
        p + " has very long arguments (>1000 characters)"}},
      result);

  ProcessProfile quiet = Profile("app", "/bin/sh");
  quiet.WorkingDirectory.Set(dir.Path());
  quiet.KillPattern.Set(std::string("a*b*c*"));
  quiet.Arguments.Set(std::string(1000, 'a'));
  ValidationResult none;
  ValidateProfile(quiet, none);
  ExpectFound({}, none);

  ProcessProfile unwatched = Profile("app", "/bin/sh");
  unwatched.KillPattern.Set(std::string("  "));
  unwatched.WorkingDirectory.Set(std::string(" "));
  ValidationResult one;
  ValidateProfile(unwatched, one);
  ExpectFound(
      {{}, {p + " has no kill pattern - process monitoring will be disabled"}},
      one);
}

// Each case writes every examined setting into a table of its own, so a
// case never sees the values of the one before.
void Settings(const std::vector<std::string>& overrides) {
  // These values raise no message by themselves, so whatever a case finds comes from its own
  // overrides.
  for (const char* line :
       {"API_HOST=127.0.0.1", "API_PORT=3002", "GUARDIAN_ENABLED=true",
        "GUARDIAN_MONITOR_INTERVAL_MS=2000", "GUARDIAN_MAX_RESTART_ATTEMPTS=3",
        "GUARDIAN_RESTART_COOLDOWN_MINUTES=5", "LOG_LEVEL=Information",
        "LOG_MAX_FILE_SIZE_MB=10", "LOG_MAX_FILES=5"}) {
    ProcessLine(line);
  }
  // Applied after the defaults, as the later line for a key replaces the earlier one.
  for (const std::string& line : overrides) ProcessLine(line);
}

TEST(ValidateGlobalConfigurationTest, EachSettingAtItsBounds) {
  const std::string kLevels =
      ". Valid values: Trace, Debug, Information, Warning, Error, Critical";
  struct Case {
    std::vector<std::string> settings;
    Found found;
  } cases[] = {
      {{}, {}},
      {{"API_HOST=0.0.0.0"},
       {{},
        {"API host is set to 0.0.0.0 (all interfaces) - consider security "
         "implications"}}},
      {{"API_HOST=\" 0.0.0.0\""}, {}},  // exact comparison
      {{"API_PORT=1024"}, {}},
      {{"API_PORT=65535"}, {}},
      {{"API_PORT=1023"},
       {{"API port 1023 is invalid (must be between 1024-65535)"}, {}}},
      {{"API_PORT=65536"},
       {{"API port 65536 is invalid (must be between 1024-65535)"}, {}}},
      {{"API_PORT=-5"},
       {{"API port -5 is invalid (must be between 1024-65535)"}, {}}},
      {{"API_PORT=abc"}, {}},
      {{"GUARDIAN_MONITOR_INTERVAL_MS=999"},
       {{},
        {"Guardian monitor interval 999ms is very short - may impact "
         "performance"}}},
      {{"GUARDIAN_MONITOR_INTERVAL_MS=1000"}, {}},
      {{"GUARDIAN_MONITOR_INTERVAL_MS=60000"}, {}},
      {{"GUARDIAN_MONITOR_INTERVAL_MS=60001"},
       {{},
        {"Guardian monitor interval 60001ms is very long - processes may stay "
         "down longer"}}},
      {{"GUARDIAN_MAX_RESTART_ATTEMPTS=0"},
       {{"Guardian max restart attempts must be positive, got: 0"}, {}}},
      {{"GUARDIAN_MAX_RESTART_ATTEMPTS=11"},
       {{},
        {"Guardian max restart attempts 11 is very high - may cause restart "
         "loops"}}},
      {{"GUARDIAN_RESTART_COOLDOWN_MINUTES=-1"},
       {{"Guardian restart cooldown must be positive, got: -1"}, {}}},
      {{"GUARDIAN_ENABLED=off", "GUARDIAN_MONITOR_INTERVAL_MS=1",
        "GUARDIAN_MAX_RESTART_ATTEMPTS=0",
        "GUARDIAN_RESTART_COOLDOWN_MINUTES=0"},
       {}},
      {{"LOG_LEVEL=INFO"}, {}},
      {{"LOG_LEVEL=warning"}, {}},
      {{"LOG_LEVEL=None"}, {}},
      {{"LOG_LEVEL=\" debug \""}, {}},
      {{"LOG_LEVEL=\"\xC2\xA0"
        "42\xC2\xA0\""},
       {}},  // no-break spaces around
      {{"LOG_LEVEL=\" info\""}, {{"Invalid log level:  info" + kLevels}, {}}},
      {{"LOG_LEVEL=42"}, {}},
      {{"LOG_LEVEL=verbose"}, {{"Invalid log level: verbose" + kLevels}, {}}},
      {{"LOG_LEVEL="}, {{"Invalid log level: " + kLevels}, {}}},
      {{"LOG_MAX_FILE_SIZE_MB=0"},
       {{"Log max file size must be positive, got: 0"}, {}}},
      {{"LOG_MAX_FILES=-2"}, {{"Log max files must be positive, got: -2"}, {}}},
      {{"API_PORT=80", "GUARDIAN_MAX_RESTART_ATTEMPTS=0", "LOG_MAX_FILES=0"},
       {{"API port 80 is invalid (must be between 1024-65535)",
         "Guardian max restart attempts must be positive, got: 0",
         "Log max files must be positive, got: 0"},
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.empty() ? "defaults" : c.settings.front());
    test::ScopedSettings settings;
    Settings(c.settings);
    ValidationResult result;
    ValidateGlobalConfiguration(result);
    ExpectFound(c.found, result);
  }
}

TEST(ValidateConfigurationTest,
     NothingConfiguredGivesNoProfilesAndTheHostWarning) {
  test::ScopedSettings nothing;
  ::testing::internal::CaptureStdout();
  ValidationResult result = ValidateConfiguration();
  ::testing::internal::GetCapturedStdout();
  ExpectFound({{"No process profiles configured"},
               {"API host is set to 0.0.0.0 (all interfaces) - consider "
                "security implications"}},
              result);
}

TEST(ValidateConfigurationTest, ProfilesInTableOrderThenGlobalSettings) {
  test::ScopedSettings settings{"API_HOST=localhost",
                                "PROCESS_1_NAME=pkg",
                                "PROCESS_1_ZIP_URL=http://x/a.zip",
                                "PROCESS_1_KILL_PATTERN=pkg",
                                "PROCESS_2_NAME=shell",
                                "PROCESS_2_PATH=/bin/sh",
                                "API_PORT=1"};
  ::testing::internal::CaptureStdout();
  ValidationResult result = ValidateConfiguration();
  ::testing::internal::GetCapturedStdout();
  ExpectFound({{"Profile 'pkg' must have a path specified",
                "API port 1 is invalid (must be between 1024-65535)"},
               {"Profile 'shell' has no kill pattern - process monitoring will "
                "be disabled"}},
              result);
}

}  // namespace
}  // namespace tovrik::EnvLoader
