#include "config/profile_management_service.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "config/env_loader.h"
#include "config/env_syntax.h"
#include "platform/atomic_write.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace tovrik::ProfileManagementService {
namespace {

using Lines = std::vector<std::string>;

constexpr std::string_view kInstallError = "Error installing profile: ";
constexpr std::string_view kRemoveError = "Error removing profile: ";

std::string Quoted(std::string_view before, const std::string& name,
                   std::string_view after) {
  return std::string(before) + name + std::string(after);
}

ProfileOperationResult NotFound(const std::string& name) {
  return {false, Quoted("Profile '", name, "' not found")};
}

// The failure result of an operation: `prefix` + the failure's text.
ProfileOperationResult Failed(std::string_view prefix, const Status& failure) {
  return {false, std::string(prefix) + failure.error()};
}

// Takes the lock on the file, then reads it as lines by the loader's line
// rules.
Result<Lines> LockAndRead(platform::FileLock& lock, const std::string& path,
                          bool create) {
  if (Status locked = lock.Lock(path, create); !locked.ok()) return locked;
  Result<std::string> file = platform::ReadWholeFile(path);
  if (!file.ok()) return file.status();
  return EnvSyntax::SplitLines(*file);
}

Status WriteLines(const std::string& path, const Lines& lines) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += platform::kLineEnd;
  }
  return platform::WriteFileAtomically(path, content);
}

// Both views point into the parsed line and are valid only while that string is unchanged.
struct NameLine {
  std::string_view number;  // the digits as written
  std::string_view value;   // the rest of the line
};

// "PROCESS_" + digits + "_NAME=" + value.
std::optional<NameLine> ParseNameLine(std::string_view line) {
  constexpr std::string_view kPrefix = "PROCESS_";
  constexpr std::string_view kSuffix = "_NAME=";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  size_t end = kPrefix.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  // At least one digit is required and the suffix must follow at once: "PROCESS_12_NAME=Web" gives
  // "12" and "Web", "PROCESS__NAME=Web" nothing.
  if (end == kPrefix.size() || line.substr(end, kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  return NameLine{line.substr(kPrefix.size(), end - kPrefix.size()),
                  line.substr(end + kSuffix.size())};
}

// The number of the first name line holding `name`, as written.
std::optional<std::string> NumberHolding(const Lines& lines,
                                         const std::string& name) {
  for (const std::string& line : lines) {
    std::optional<NameLine> parsed = ParseNameLine(line);
    if (parsed && text::Trim(parsed->value) == name) {
      // Copied and kept as text: Uninstall erases lines afterwards, and RemoveBlock must match
      // "07" just as the file has it.
      return std::string(parsed->number);
    }
  }
  return std::nullopt;
}

// The smallest n from 1 without a line starting "PROCESS_<n>_NAME=".
unsigned FreeNumber(const Lines& lines) {
  std::unordered_set<unsigned> used;
  for (const std::string& line : lines) {
    std::optional<NameLine> parsed = ParseNameLine(line);
    // Only numbers written without leading zeros can be the candidates,
    // and no candidate exceeds the line count.
    if (parsed && parsed->number.size() <= 9 && parsed->number[0] != '0') {
      // Nine digits are at most 999999999, which fits unsigned, so neither stoul nor the cast can
      // overflow.
      used.insert(
          static_cast<unsigned>(std::stoul(std::string(parsed->number))));
    }
  }
  // With names at 1, 2 and 4 the result is 3; the loader stops at the first number without a
  // profile, so a block at 5 would lie behind that gap.
  unsigned n = 1;
  while (used.count(n) != 0) ++n;
  return n;
}

bool HasText(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// The _ENV value of `env` as written: key=value entries joined by ";".
std::string JoinedEnvironment(const EnvironmentMap& env) {
  std::string joined;
  for (const auto& [k, v] : env) {
    joined += (joined.empty() ? "" : ";") + k + "=" + v;
  }
  return joined;
}

void AppendBlock(const ProcessProfile& profile, unsigned number, Lines* lines) {
  const std::string name = profile.Name.Get();
  const std::string key = "PROCESS_" + std::to_string(number);
  lines->push_back("");
  lines->push_back("# Process " + std::to_string(number) + ": " + name);
  lines->push_back(key + "_NAME=" + name);
  lines->push_back(key + "_PATH=" + profile.Path.Get());
  const std::pair<const char*, std::optional<std::string>> optional[] = {
      {"_ARGS=", profile.Arguments.Get()},
      {"_WORKDIR=", profile.WorkingDirectory.Get()},
      {"_KILL_PATTERN=", profile.KillPattern.Get()},
  };
  for (const auto& [suffix, value] : optional) {
    if (HasText(value)) lines->push_back(key + suffix + *value);
  }
  std::optional<EnvironmentMap> env = profile.EnvironmentVariables.Get();
  if (!env || env->empty()) return;
  lines->push_back(key + "_ENV=" + JoinedEnvironment(*env));
}

// Every written value becomes one "PROCESS_<n>_<FIELD>=value" entry of the
// process environment when the file is loaded, and a started program gets
// it as an argument or variable. A quarter of the longest entry a program
// can receive leaves room for the key and keeps a block of such values far
// inside a child's whole argument space.
constexpr size_t kMaxValueBytes = platform::kMaxEnvironmentEntry / 4;

// What keeps `value` from being written on its line and passed on whole:
// a line break, another C0 control but tab (a NUL would end the variable),
// or nothing.
std::optional<std::string_view> ControlProblem(std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return "holds a line break";
  }
  for (unsigned char c : value) {
    if (c < 0x20 && c != '\t') return "holds a control character";
  }
  return std::nullopt;
}

// Fails, saying why, when `profile` cannot be written and read back into
// the process environment.
Status CheckWritable(const ProcessProfile& profile) {
  const std::optional<EnvironmentMap> env = profile.EnvironmentVariables.Get();
  const EnvironmentMap no_env;
  const std::pair<const char*, std::optional<std::string>> fields[] = {
      {"Name", profile.Name.Get()},
      {"Path", profile.Path.Get()},
      {"Arguments", profile.Arguments.Get()},
      {"WorkingDirectory", profile.WorkingDirectory.Get()},
      {"KillPattern", profile.KillPattern.Get()},
  };
  for (const auto& [field, value] : fields) {
    if (!value) continue;
    if (auto problem = ControlProblem(*value)) {
      return Status::Error(std::string(field) + " " + std::string(*problem));
    }
  }
  for (const auto& [k, v] : env ? *env : no_env) {
    std::optional<std::string_view> problem = ControlProblem(k);
    if (!problem) problem = ControlProblem(v);
    if (problem) {
      return Status::Error("an EnvironmentVariables entry " +
                           std::string(*problem));
    }
  }
  const std::string too_long =
      " is longer than " + std::to_string(kMaxValueBytes) + " bytes";
  for (const auto& [field, value] : fields) {
    if (value && value->size() > kMaxValueBytes) {
      return Status::Error(field + too_long);
    }
  }
  if (env && JoinedEnvironment(*env).size() > kMaxValueBytes) {
    return Status::Error("EnvironmentVariables" + too_long);
  }
  return Status::Ok();
}

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

void RemoveBlock(const std::string& number, Lines* lines) {
  // The closing "_" and ":" keep number 1 from matching the lines of 12. Matching lines go
  // wherever they stand in the file, whichever key follows the prefix.
  const std::string key = "PROCESS_" + number + "_";
  const std::string comment = "# Process " + number + ":";
  std::erase_if(*lines, [&](const std::string& line) {
    return StartsWith(line, key) || StartsWith(line, comment);
  });
}

// Going from the last line to the second, drops a blank line that follows
// a blank line: every run of blank lines becomes one.
void CollapseBlankLines(Lines* lines) {
  // Counting down keeps the indexes still to visit valid after an erase. The test uses i before
  // the decrement, so i runs from size - 1 to 1 and an empty list is left alone.
  for (size_t i = lines->size(); i-- > 1;) {
    if (text::IsBlank((*lines)[i]) && text::IsBlank((*lines)[i - 1])) {
      lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

ProfileOperationResult Install(const ProcessProfile& profile) {
  const std::string name = profile.Name.Get();
  if (Status writable = CheckWritable(profile); !writable.ok()) {
    return Failed(kInstallError, writable);
  }
  const std::string path = GetEnvironmentFilePath();
  platform::FileLock lock;
  // A missing file is made here, empty, so that there is a file to lock.
  Result<Lines> lines = LockAndRead(lock, path, /*create=*/true);
  if (!lines.ok()) return Failed(kInstallError, lines.status());
  if (NumberHolding(*lines, name)) {
    return {false, Quoted("Profile '", name,
                          "' already exists. Remove it first to replace it.")};
  }
  AppendBlock(profile, FreeNumber(*lines), &lines.value());
  if (Status written = WriteLines(path, *lines); !written.ok()) {
    return Failed(kInstallError, written);
  }
  EnvLoader::Load();
  return {true, Quoted("Successfully installed profile '", name, "'")};
}

ProfileOperationResult Uninstall(const std::string& name) {
  const std::string path = GetEnvironmentFilePath();
  // What the loader does not read (nothing, a folder) holds no profile.
  if (!platform::IsRegularFile(path)) return NotFound(name);
  platform::FileLock lock;
  Result<Lines> lines = LockAndRead(lock, path, /*create=*/false);
  if (!lines.ok()) return Failed(kRemoveError, lines.status());
  std::optional<std::string> number = NumberHolding(*lines, name);
  if (!number) return NotFound(name);
  RemoveBlock(*number, &lines.value());
  CollapseBlankLines(&lines.value());
  if (Status written = WriteLines(path, *lines); !written.ok()) {
    return Failed(kRemoveError, written);
  }
  EnvLoader::Load();
  return {true, Quoted("Successfully removed profile '", name, "'")};
}

// Runs `operation`, turning an exception it lets out (out of memory and the
// like) into `prefix` + its message.
template <typename Operation>
ProfileOperationResult Guard(std::string_view prefix,
                             Operation&& operation) noexcept {
  // Two levels are needed: building the message in the inner handler can throw again, and an
  // exception leaving a noexcept function ends the program.
  try {
    try {
      return operation();
    } catch (const std::exception& e) {
      return {false, std::string(prefix) + e.what()};
    }
  } catch (...) {  // out of memory while forming the message
    return {false, std::string()};
  }
}

}  // namespace

std::string GetEnvironmentFilePath() {
  return EnvLoader::LocateEnvironmentFile();
}

// Results that Install returns itself, such as the one for an existing name, pass through
// unchanged; Guard adds the prefix only to thrown errors.
ProfileOperationResult InstallProfile(const ProcessProfile& profile) noexcept {
  return Guard(kInstallError, [&] { return Install(profile); });
}

ProfileOperationResult UninstallProfile(const std::string& name) noexcept {
  return Guard(kRemoveError, [&] { return Uninstall(name); });
}

}  // namespace tovrik::ProfileManagementService
