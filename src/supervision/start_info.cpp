#include "supervision/start_info.h"

#include <filesystem>
#include <optional>

#include "base/text.h"
#include "config/logger_helper.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/self.h"

namespace tovrik::ProcessManager {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Reads the argument that starts at text[*i] and leaves *i past it.
std::string NextArgument(std::string_view text, size_t* i) {
  std::string arg;
  bool quoted = false;
  while (*i < text.size()) {
    size_t backslashes = 0;
    // The whole run of backslashes is counted first, because its meaning depends on whether a
    // quote follows.
    while (*i < text.size() && text[*i] == '\\') {
      ++*i;
      ++backslashes;
    }
    if (backslashes > 0) {
      const bool before_quote = *i < text.size() && text[*i] == '"';
      // Before a quote, three backslashes give one backslash and a literal quote. Two give one
      // backslash and leave the quote for the next pass, where it toggles grouping. Without a
      // quote, as in C:\dir, all are kept.
      arg.append(before_quote ? backslashes / 2 : backslashes, '\\');
      if (before_quote && backslashes % 2 == 1) {
        arg += '"';
        ++*i;
      }
      continue;
    }
    const char c = text[*i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one, so four quotes in a row give an argument
      // holding a single quote character.
      if (quoted && *i + 1 < text.size() && text[*i + 1] == '"') {
        arg += '"';
        ++*i;
      } else {
        quoted = !quoted;
      }
      ++*i;
      continue;
    }
    // A quote that is never closed makes the argument run to the end of the text, separators
    // included.
    if (IsSeparator(c) && !quoted) break;
    arg += c;
    ++*i;
  }
  return arg;
}

// The manager's environment with the profile's variables set on top, in
// the map's order; a profile variable replaces an inherited one.
std::vector<std::string> BuildEnvironment(const ProcessProfile& profile) {
  std::vector<std::string> block = platform::EnvironmentSnapshot();
  // One read serves both the overlay and the log lines, so they name the same variables even if
  // the profile changes meanwhile.
  std::optional<EnvironmentMap> extra = profile.EnvironmentVariables.Get();
  if (!extra) return block;
  const std::string name = profile.Name.Get();
  Logger logger = LoggerHelper::GetLogger("ProcessManager");
  platform::OverlayEnvironment(block, *extra);
  for (const auto& [key, value] : *extra) {
    logger.Information(
        "Setting environment variable for process '{ProfileName}': {Key}", name,
        key);
  }
  return block;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i == text.size()) break;
    // An argument written as two quotes is added as an empty string, not dropped.
    args.push_back(NextArgument(text, &i));
  }
  return args;
}

platform::SpawnRequest CreateProcessStartInfo(const ProcessProfile& profile) {
  platform::SpawnRequest description;
  description.program = profile.Path.Get();
  std::optional<std::string> arguments = profile.Arguments.Get();
  if (!text::IsBlankOrAbsent(arguments)) {
    description.args = SplitCommandLine(*arguments);
    description.argument_text = *arguments;
  }
  description.environment = BuildEnvironment(profile);
  SetWorkingDirectory(description, profile);
  return description;
}

void SetWorkingDirectory(platform::SpawnRequest& description,
                         const ProcessProfile& profile) {
  std::optional<std::string> wanted = profile.WorkingDirectory.Get();
  if (!text::IsBlankOrAbsent(wanted)) {
    if (platform::IsDirectory(*wanted)) {
      description.working_directory = *wanted;
      return;
    }
    LoggerHelper::GetLogger("ProcessManager")
        .Warning(
            "Specified working directory does not exist: {WorkingDirectory}. "
            "Using executable's parent directory",
            *wanted);
  }
  std::string parent =
      platform::TextOf(platform::PathOf(profile.Path.Get()).parent_path());
  description.working_directory =
      parent.empty() ? platform::CurrentDirectory() : parent;
}

}  // namespace tovrik::ProcessManager
