#include "cli/version_commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "base/text.h"
#include "config/console_log_sink.h"
#include "config/env_loader.h"
#include "config/env_syntax.h"
#include "config/profile_loader.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "supervision/install_paths.h"
#include "supervision/process_downloader.h"
#include "supervision/process_manager.h"
#include "supervision/version_folders.h"

namespace tovrik::CliHandler {
namespace {

// Gives the stopped program time to let go of its files and ports.
constexpr auto kPauseAfterStop = std::chrono::milliseconds(2000);
constexpr size_t kVersionNameWidth = 25;  // characters

// True when `command` has at least `count` positional arguments; else
// prints `error` and `usage`.
bool HasArguments(const CliCommand& command, size_t count,
                  std::string_view error, std::string_view usage,
                  CliConsole& console) {
  if (command.Args.size() >= count) return true;
  console.WriteLine(error);
  console.WriteLine(usage);
  return false;
}

// Reloads the settings and finds `name` in a table of the command's own;
// nullptr after the not-found line.
std::shared_ptr<ProcessProfile> ReloadAndFind(const std::string& name,
                                              CliConsole& console) {
  EnvLoader::Load();
  std::shared_ptr<ProcessProfile> profile =
      EnvLoader::LoadProcessProfiles().Find(name);
  if (!profile) console.WriteLine("Error: Profile '" + name + "' not found");
  return profile;
}

// The profile named by the first argument when it keeps version folders;
// nullptr after the lines that say why not, with *exit_code 1 for a missing
// name or profile and 0 for a profile without version folders.
std::shared_ptr<ProcessProfile> VersionedProfileArgument(
    const CliCommand& command, std::string_view usage, CliConsole& console,
    int* exit_code) {
  *exit_code = 1;
  if (!HasArguments(command, 1, "Error: Process name required", usage,
                    console)) {
    return nullptr;
  }
  const std::string& name = command.Args.front();
  std::shared_ptr<ProcessProfile> profile = ReloadAndFind(name, console);
  if (!profile) return nullptr;
  if (!profile->UseVersionedFolders.Get()) {
    console.WriteLine("Profile '" + name + "' does not use versioned folders");
    *exit_code = 0;
    return nullptr;
  }
  return profile;
}

// The folder the profile's versions are unpacked into; absent when the
// profile's name cannot form a folder of the services root.
std::optional<std::string> BaseFolderOf(const ProcessProfile& profile) {
  Result<std::string> base = InstallPaths::BaseFolder(
      ProcessDownloader::DefaultServicesPath(), profile.Name.Get(),
      profile.ZipExtractPath.Get());
  if (!base.ok()) return std::nullopt;
  return std::move(base).value();
}

// The name of the direct sub-folder of the base folder that `version`
// names: "v1", "v1/", "./v1" and "v1//." all name v1. Absent when it names
// the base folder itself, a deeper folder, or one that is reached by leaving
// the base folder (an absolute path, a ".." anywhere).
std::optional<std::string> VersionFolderName(std::string_view version) {
  constexpr std::string_view kSeparators = "/\\";
  if (version.find('\0') != std::string_view::npos ||
      (!version.empty() &&
       kSeparators.find(version.front()) != std::string_view::npos)) {
    return std::nullopt;  // a NUL, or a path from the root
  }
  std::optional<std::string> name;
  for (size_t start = 0; start <= version.size();) {
    size_t end =
        std::min(version.find_first_of(kSeparators, start), version.size());
    std::string_view part = version.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (name || part == "..") return std::nullopt;
    name.emplace(part);
  }
  if (name && platform::PathOf(*name).has_root_name()) return std::nullopt;
  return name;
}

struct VersionFolder {
  std::string name;  // the version's name, the folder's own
  std::string path;
};

// The version folder that `version` names, when it exists.
std::optional<VersionFolder> ExistingVersionFolder(
    const ProcessProfile& profile, const std::string& version) {
  std::optional<std::string> name = VersionFolderName(version);
  if (!name) return std::nullopt;
  std::optional<std::string> base = BaseFolderOf(profile);
  if (!base) return std::nullopt;
  std::string folder = InstallPaths::Join(*base, *name);
  if (!platform::IsDirectory(folder)) return std::nullopt;
  return VersionFolder{std::move(*name), std::move(folder)};
}

// `s` with spaces added up to `width` characters (UTF-16 units, as text
// lengths are counted elsewhere); a longer text stays whole.
std::string PadRight(std::string_view s, size_t width) {
  const size_t characters = text::Utf16Length(s);
  std::string padded(s);
  if (characters < width) padded.append(width - characters, ' ');
  return padded;
}

std::string VersionLine(const VersionFolders::Folder& folder,
                        const std::optional<std::string>& current) {
  // The log time stamp without its milliseconds: "yyyy-MM-dd HH:mm:ss".
  std::string line =
      "  " + PadRight(folder.name, kVersionNameWidth) +
      " Created: " + FormatLocalTimestamp(folder.created).substr(0, 19);
  if (current == folder.name) line += " [CURRENT]";
  return line;
}

// Stops the profile's program; pauses only when a process was ended.
void StopForRollback(const ProcessProfile& profile, CliConsole& console) {
  console.WriteLine("Stopping current process...");
  const int32_t killed = ProcessManager::StopProcess(profile).ProcessesKilled;
  if (killed <= 0) return;
  console.WriteLine("Stopped " + std::to_string(killed) + " process(es)");
  std::this_thread::sleep_for(kPauseAfterStop);
}

// Points the profile at the version folder: its executable when the folder
// holds it, and its working directory.
void SwitchToVersion(ProcessProfile& profile, const VersionFolder& version,
                     CliConsole& console) {
  const std::string& folder = version.path;
  profile.CurrentVersion.Set(version.name);
  std::optional<std::string> relative = profile.ExecutableRelativePath.Get();
  if (!text::IsBlankOrAbsent(relative)) {
    const std::string executable = InstallPaths::Join(folder, *relative);
    if (platform::IsRegularFile(executable)) {
      profile.Path.Set(executable);
    } else {
      console.WriteLine("Warning: Executable not found at " + executable);
    }
  }
  profile.WorkingDirectory.Set(folder);
}

}  // namespace

int HandleListVersions(const CliCommand& command,
                       const ProcessProfiles& /*profiles*/,
                       CliConsole& console) {
  int exit_code = 0;
  std::shared_ptr<ProcessProfile> profile = VersionedProfileArgument(
      command, "Usage: tovrik list-versions <profile-name>", console,
      &exit_code);
  if (!profile) return exit_code;
  const std::string& name = command.Args.front();
  std::optional<std::string> base = BaseFolderOf(*profile);
  if (!base || !platform::IsDirectory(*base)) {
    console.WriteLine("No versions found for '" + name + "'");
    return 0;
  }
  Result<std::vector<VersionFolders::Folder>> listed =
      VersionFolders::List(*base);
  if (!listed.ok()) throw std::runtime_error(listed.error());
  std::vector<VersionFolders::Folder>& folders = *listed;
  std::stable_sort(
      folders.begin(), folders.end(),
      [](const auto& a, const auto& b) { return a.created > b.created; });
  console.WriteLine("Versions for '" + name + "':");
  console.WriteLine("Base path: " + *base);
  console.WriteLine();
  const std::optional<std::string> current = profile->CurrentVersion.Get();
  for (const VersionFolders::Folder& folder : folders) {
    console.WriteLine(VersionLine(folder, current));
  }
  console.WriteLine();
  console.WriteLine("Total versions: " + std::to_string(folders.size()));
  console.WriteLine("Retention count: " +
                    std::to_string(profile->VersionRetentionCount.Get()));
  return 0;
}

int HandleRollback(const CliCommand& command,
                   const ProcessProfiles& /*profiles*/, CliConsole& console) {
  if (!HasArguments(command, 2, "Error: Profile name and version required",
                    "Usage: tovrik rollback <profile-name> <version>",
                    console)) {
    return 1;
  }
  const std::string& name = command.Args[0];
  const std::string& version = command.Args[1];
  std::shared_ptr<ProcessProfile> profile = ReloadAndFind(name, console);
  if (!profile) return 1;
  if (!profile->UseVersionedFolders.Get()) {
    console.WriteLine("Error: Profile '" + name +
                      "' does not use versioned folders");
    return 1;
  }
  std::optional<VersionFolder> folder =
      ExistingVersionFolder(*profile, version);
  if (!folder) {
    console.WriteLine("Error: Version '" + version + "' not found for '" +
                      name + "'");
    return 1;
  }
  StopForRollback(*profile, console);
  const std::string previous = profile->CurrentVersion.Get().value_or("");
  SwitchToVersion(*profile, *folder, console);
  console.WriteLine("Starting process with version '" + version + "'...");
  ProcessStartResult started = ProcessManager::StartProcessAsync(*profile);
  if (!started.Success) {
    console.WriteLine("Failed to start process after rollback: " +
                      started.Error.value_or(""));
    return 1;
  }
  console.WriteLine("Successfully rolled back '" + name + "' from version '" +
                    previous + "' to '" + version + "'");
  console.WriteLine("Process started: " + started.ProcessName.value_or("") +
                    " (PID: " + std::to_string(started.ProcessId) + ")");
  return 0;
}

int HandleCleanupVersions(const CliCommand& command,
                          const ProcessProfiles& /*profiles*/,
                          CliConsole& console) {
  int exit_code = 0;
  std::shared_ptr<ProcessProfile> profile = VersionedProfileArgument(
      command, "Usage: tovrik cleanup-versions <profile-name> [--keep <count>]",
      console, &exit_code);
  if (!profile) return exit_code;
  const std::string& name = command.Args.front();
  // A count that does not read as a number leaves the profile's own.
  auto keep = command.Options.find("keep");
  if (keep != command.Options.end()) {
    if (std::optional<int32_t> count = EnvSyntax::ParseInt32(keep->second)) {
      profile->VersionRetentionCount.Set(*count);
    }
  }
  console.WriteLine("Cleaning up old versions for '" + name + "'...");
  console.WriteLine("Keeping " +
                    std::to_string(profile->VersionRetentionCount.Get()) +
                    " most recent version(s)");
  ProcessDownloader::CleanupOldVersions(
      *profile, profile->CurrentVersion.Get().value_or(""));
  console.WriteLine("Cleanup completed");
  return 0;
}

}  // namespace tovrik::CliHandler
