#include "cli/profile_commands.h"

#include <algorithm>

namespace tovrik::CliHandler {

void WriteProfileDetails(const ProcessProfile& p, CliConsole& console) {
  console.WriteLine("   Path: " + p.Path.Get());
  // Each field is fetched once into this array, so the emptiness test and the printed text use the
  // same value.
  const std::pair<const char*, std::optional<std::string>> details[] = {
      {"   Arguments: ", p.Arguments.Get()},
      {"   Working Directory: ", p.WorkingDirectory.Get()},
      {"   Kill Pattern: ", p.KillPattern.Get()},
  };
  for (const auto& [label, value] : details) {
    if (value && !value->empty()) console.WriteLine(label + *value);
  }
}

std::vector<std::shared_ptr<ProcessProfile>> SortedByName(
    const ProcessProfiles& profiles) {
  std::vector<std::pair<std::string, std::shared_ptr<ProcessProfile>>> named;
  for (const auto& [key, profile] : profiles.Profiles) {
    named.emplace_back(profile->Name.Get(), profile);
  }
  std::stable_sort(
      named.begin(), named.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::shared_ptr<ProcessProfile>> sorted;
  for (auto& entry : named) sorted.push_back(std::move(entry.second));
  return sorted;
}

int HandleList(const CliCommand& /*command*/, const ProcessProfiles& profiles,
               CliConsole& console) {
  if (profiles.Profiles.empty()) {
    console.WriteLine("No profiles configured.");
    return 0;
  }
  console.WriteLine("Configured Profiles (" +
                    std::to_string(profiles.Profiles.size()) + "):");
  console.WriteLine(std::string(36, '='));
  for (const auto& profile : SortedByName(profiles)) {
    console.WriteLine("📋 " + profile->Name.Get());
    WriteProfileDetails(*profile, console);
    std::optional<EnvironmentMap> env = profile->EnvironmentVariables.Get();
    if (env && !env->empty()) {
      console.WriteLine("   Environment Variables: " +
                        std::to_string(env->size()));
      for (const auto& [key, value] : *env) {
        console.WriteLine("     " + key + "=" + std::string(kValueMask));
      }
    }
    console.WriteLine();
  }
  return 0;
}

}  // namespace tovrik::CliHandler
