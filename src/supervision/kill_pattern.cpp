#include "supervision/kill_pattern.h"

#include <charconv>
#include <stdexcept>

#include "config/logger_helper.h"
#include "base/text.h"

namespace tovrik::ProcessManager {
namespace {

// The scripts name the pattern only through the variable, always quoted.
//
// The count leaves out the helper shell's own ancestors (itself, the
// manager and whatever started the manager), walking the parent chain
// through /proc with shell builtins only. pgrep's --ignore-ancestors does
// the same, but rereads the whole process table once per ancestor level,
// about five times the cost of the one scan done here.
constexpr char kCountScript[] = R"sh(own=" "; p=$$
while [ "$p" -gt 0 ] && read -r s < "/proc/$p/stat"; do
  own+="$p "; s=${s##*) }; s=${s#* }; p=${s%% *}
done 2>/dev/null
n=0
for q in $(pgrep -f -- "$TOVRIK_KILL_PATTERN"); do
  [[ $own == *" $q "* ]] || n=$((n+1))
done
echo $n)sh";
constexpr char kKillScript[] =
    "pkill -f --ignore-ancestors -- \"$TOVRIK_KILL_PATTERN\"";

platform::Command ShellCommand(const char* script, const std::string& pattern,
                               platform::StderrMode stderr_mode) {
  platform::Command command;
  command.program = "/bin/bash";
  command.args = {"-c", script};
  command.env = {{kPatternVariable, pattern}};
  command.stderr_mode = stderr_mode;
  return command;
}

// Runs `command`; a command that could not be run is an error.
platform::CommandResult RunOrThrow(const platform::Command& command) {
  platform::CommandResult result =
      platform::DefaultCommandRunner().Run(command);
  if (!result.success) throw std::runtime_error(result.error);
  return result;
}

}  // namespace

platform::Command CountCommand(const std::string& pattern,
                               platform::StderrMode stderr_mode) {
  return ShellCommand(kCountScript, pattern, stderr_mode);
}

platform::Command KillCommand(const std::string& pattern) {
  return ShellCommand(kKillScript, pattern, platform::StderrMode::kDiscard);
}

int32_t ReadCount(std::string_view output) {
  std::string_view digits = text::Trim(output);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
  int64_t value = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

bool IsProcessRunningUnix(const std::string& pattern) {
  platform::Command count =
      CountCommand(pattern, platform::StderrMode::kDiscard);
  return ReadCount(RunOrThrow(count).output) > 0;
}

int32_t KillProcessesUnix(const std::string& pattern) {
  platform::Command count =
      CountCommand(pattern, platform::StderrMode::kInherit);
  const int32_t found = ReadCount(RunOrThrow(count).output);
  if (found <= 0) return 0;
  if (RunOrThrow(KillCommand(pattern)).exit_code != 0) return 0;
  LoggerHelper::GetLogger("ProcessManager")
      .Information(
          "Killed {ProcessCount} processes matching pattern '{Pattern}'", found,
          pattern);
  return found;
}

}  // namespace tovrik::ProcessManager
