// The short-lived commands that count and end the processes matching a
// kill pattern, and the reading of the count they print. The pattern is
// data: it travels in the helper shell's environment (kPatternVariable)
// and is expanded inside double quotes, so no character of it is read as
// shell syntax and pgrep/pkill receive it unchanged as one argument, to
// match as their own regular expression against full command lines. The
// manager, its helper shell and whatever started the manager are never
// counted (the count skips the shell's ancestors) or ended (pkill runs
// with --ignore-ancestors). Commands go through
// platform::DefaultCommandRunner(). The *Unix operations throw
// std::runtime_error when a command cannot be run; the rest is pure.
// Thread-safe.

#ifndef TOVRIK_SUPERVISION_KILL_PATTERN_H_
#define TOVRIK_SUPERVISION_KILL_PATTERN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace tovrik::ProcessManager {

// The helper shell's variable that carries the pattern.
inline constexpr char kPatternVariable[] = "TOVRIK_KILL_PATTERN";

// "/bin/bash -c" running pgrep -f for the pattern and printing how many
// processes it found that are not ancestors of the shell.
platform::Command CountCommand(const std::string& pattern,
                               platform::StderrMode stderr_mode);

// "/bin/bash -c" running pkill -f for the pattern, standard error dropped.
platform::Command KillCommand(const std::string& pattern);

// `output` without surrounding white space, read as a decimal 32-bit
// integer with an optional sign; 0 when it does not read as one.
int32_t ReadCount(std::string_view output);

// Whether at least one process matches `pattern`.
bool IsProcessRunningUnix(const std::string& pattern);

// Counts the matching processes; when there are any, ends them with pkill
// and returns the count (0 when pkill exits non-zero). Logs the kill.
int32_t KillProcessesUnix(const std::string& pattern);

}  // namespace tovrik::ProcessManager

#endif  // TOVRIK_SUPERVISION_KILL_PATTERN_H_
