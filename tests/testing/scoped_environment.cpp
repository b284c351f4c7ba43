#include "testing/scoped_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "config/env_loader.h"
#include "platform/environment.h"
#include "supervision/process_downloader.h"
#include "testing/unset_env.h"

namespace tovrik::test {
namespace {

std::vector<std::string> SortedSnapshot() {
  std::vector<std::string> block = platform::EnvironmentSnapshot();
  std::sort(block.begin(), block.end());
  return block;
}

std::map<std::string, std::string> ByName(
    const std::vector<std::string>& block) {
  std::map<std::string, std::string> out;
  for (const std::string& entry : block) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos)
      out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return out;
}

// The names under which the program looks up its settings.
bool IsSettingName(std::string_view name) {
  constexpr std::string_view kPrefixes[] = {"PROCESS_", "API_", "GUARDIAN_",
                                            "LOG_", "VERSION_"};
  constexpr std::string_view kNames[] = {"SERVICES_DOWNLOAD_PATH",
                                         "AUTO_START_ENABLED"};
  for (std::string_view prefix : kPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  for (std::string_view known : kNames) {
    if (name == known) return true;
  }
  return false;
}

void ResetSettings() {
  EnvLoader::ResetForTesting();
  ProcessDownloader::ResetServicesRootForTesting();
}

}  // namespace

ScopedEnvironment::ScopedEnvironment() : saved_(SortedSnapshot()) {}

ScopedEnvironment::~ScopedEnvironment() {
  const std::map<std::string, std::string> want = ByName(saved_);
  for (const auto& [name, value] : ByName(SortedSnapshot())) {
    if (!want.contains(name)) (void)UnsetEnv(name);
  }
  for (const auto& [name, value] : want) {
    (void)platform::SetEnv(name, value);
  }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Status set = platform::SetEnv(name, value);
  EXPECT_TRUE(set.ok()) << set.error();
}

void ScopedEnvironment::Unset(const std::string& name) {
  EXPECT_TRUE(UnsetEnv(name)) << name;
}

void ScopedEnvironment::ClearProxies() {
  for (const char* name : kProxyVariables) Unset(name);
}

ScopedSettings::ScopedSettings() {
  ResetSettings();
  for (const auto& [name, value] : ByName(saved())) {
    if (IsSettingName(name)) Unset(name);
  }
}

ScopedSettings::ScopedSettings(std::initializer_list<std::string_view> lines)
    : ScopedSettings() {
  Apply(lines);
}

ScopedSettings::~ScopedSettings() { ResetSettings(); }

void ScopedSettings::Apply(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) EnvLoader::ProcessLine(line);
}

}  // namespace tovrik::test
