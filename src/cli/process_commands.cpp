#include "cli/process_commands.h"

#include <memory>
#include <string>

#include "cli/profile_commands.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/process_manager.h"

namespace tovrik::CliHandler {
namespace {

// The profile named by the first argument, or nullptr after printing the
// usage or not-found lines.
std::shared_ptr<ProcessProfile> FindProfile(const CliCommand& command,
                                            const ProcessProfiles& profiles,
                                            const char* usage,
                                            CliConsole& console) {
  if (command.Args.empty()) {
    console.WriteLine(usage);
    return nullptr;
  }
  std::shared_ptr<ProcessProfile> profile = profiles.Find(command.Args.front());
  if (!profile) {
    console.WriteLine("Profile '" + command.Args.front() + "' not found.");
    console.WriteLine("Use 'tovrik list' to see available profiles.");
  }
  return profile;
}

// Prints the profile's coloured status line, checked against `look`; true
// when it counts as stopped.
bool WriteStatusLine(const ProcessProfile& profile, LivenessSnapshot& look,
                     CliConsole& console) {
  const std::string name = profile.Name.Get();
  std::optional<std::string> pattern = profile.KillPattern.Get();
  bool stopped = false;
  if (!pattern || pattern->empty()) {
    console.SetForeground(platform::ConsoleColor::kGray);
    console.WriteLine("⚪ " + name + ": Unknown (no kill pattern)");
  } else if (look.IsProcessRunning(pattern)) {
    console.SetForeground(platform::ConsoleColor::kGreen);
    console.WriteLine("🟢 " + name + ": Running");
  } else {
    console.SetForeground(platform::ConsoleColor::kRed);
    console.WriteLine("🔴 " + name + ": Stopped");
    stopped = true;
  }
  console.ResetColor();
  return stopped;
}

}  // namespace

int HandleStart(const CliCommand& command, const ProcessProfiles& profiles,
                CliConsole& console) {
  std::shared_ptr<ProcessProfile> profile = FindProfile(
      command, profiles, "Usage: tovrik start <profile-name>", console);
  if (!profile) return 1;
  const std::string name = profile->Name.Get();
  console.WriteLine("Starting process '" + name + "'...");
  ProcessStartResult result = ProcessManager::StartProcess(*profile);
  if (result.Success) {
    console.WriteLine("✅ Started process '" + name + "' with PID " +
                      std::to_string(result.ProcessId));
    return 0;
  }
  console.WriteLine("❌ Failed to start process '" + name +
                    "': " + result.Error.value_or(""));
  return 1;
}

int HandleStop(const CliCommand& command, const ProcessProfiles& profiles,
               CliConsole& console) {
  std::shared_ptr<ProcessProfile> profile = FindProfile(
      command, profiles, "Usage: tovrik stop <profile-name>", console);
  if (!profile) return 1;
  const std::string name = profile->Name.Get();
  console.WriteLine("Stopping process '" + name + "'...");
  ProcessStopResult result = ProcessManager::StopProcess(*profile);
  if (result.Success) {
    console.WriteLine("✅ Stopped " + std::to_string(result.ProcessesKilled) +
                      " process(es) for profile '" + name + "'");
  } else {
    console.WriteLine("⚠️  " +
                      result.Error.value_or("No processes found to stop"));
  }
  return 0;
}

int HandleStatus(const CliCommand& /*command*/, const ProcessProfiles& profiles,
                 CliConsole& console) {
  return WriteProcessStatus(profiles, console);
}

int WriteProcessStatus(const ProcessProfiles& profiles, CliConsole& console) {
  if (profiles.Profiles.empty()) {
    console.WriteLine("No profiles configured.");
    return 0;
  }
  console.WriteLine("Process Status (" +
                    std::to_string(profiles.Profiles.size()) + " profiles):");
  console.WriteLine(std::string(33, '='));
  bool any_stopped = false;
  LivenessSnapshot look;  // one look at the process table for every line
  for (const auto& profile : SortedByName(profiles)) {
    if (WriteStatusLine(*profile, look, console)) any_stopped = true;
  }
  console.WriteLine();
  console.WriteLine(
      std::string("Overall Status: ") +
      (any_stopped ? "Some processes stopped" : "All processes running"));
  return any_stopped ? 1 : 0;
}

}  // namespace tovrik::CliHandler
