// Runs short-lived OS commands (chmod, say) and captures what they print.
// This is the only code that runs such commands; the rest of the program
// sees Command and CommandOutput. Arguments travel as data (argv or
// environment), never spliced into command text by this layer. A command is
// started directly, never through a shell: with posix_spawn, or on Windows
// with CreateProcessW and a command line quoted so that the program's
// CommandLineToArgvW (or C runtime) reads back exactly the arguments given.
// A program name without a folder ("/", or on Windows also "\") is looked up
// in the folders of the manager's PATH (on Windows with ".exe" added when
// the name has no extension); when PATH is unset, in
// "/usr/local/bin:/usr/bin:/bin", or the Windows system and Windows
// folders. The command's environment is the manager's PATH and the
// command's own variables only (so the size of the manager's environment
// never stops a command); on Windows also the manager's SystemRoot, without
// which system libraries fail to load. It gets no descriptor or handle of
// the manager but the standard ones it shares, and is waited for without a
// time limit. Nothing here throws: a command that cannot start, or does
// not run to its exit, comes back as a failed Result. The real runner keeps
// no state and is thread-safe.

#ifndef TOVRIK_PLATFORM_COMMAND_H_
#define TOVRIK_PLATFORM_COMMAND_H_

#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/swappable.h"

namespace tovrik::platform {

enum class StderrMode {
  kDiscard,  // sent to the null device
  kCapture,  // read into CommandOutput::error_output
  kInherit,  // written where the manager writes
};

struct Command {
  std::string program;            // path, or a name looked up on PATH
  std::vector<std::string> args;  // argv[1..]
  // The command's variables, set after the manager's PATH.
  std::vector<std::pair<std::string, std::string>> env;
  StderrMode stderr_mode = StderrMode::kDiscard;
};

// What a command that ran to its exit left.
struct CommandOutput {
  int exit_code = 0;
  std::string output;        // standard output, whole
  std::string error_output;  // standard error, when captured
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // What `command` left once it exited; fails when it could not start
  // ("start <program>: <reason>") or did not exit normally ("<program>
  // ended by signal <n>"; a Windows process always ends with an exit code).
  virtual Result<CommandOutput> Run(const Command& command) noexcept = 0;
};

// The process-wide runner: the real one unless a test has swapped in a fake.
Swappable<CommandRunner>& CommandRunnerSlot();
inline CommandRunner& DefaultCommandRunner() {
  return CommandRunnerSlot().Get();
}

// Swaps the process-wide runner for a fake while it lives (tests only).
using ScopedCommandRunner = ScopedSwap<CommandRunner, &CommandRunnerSlot>;

// The real runner.
class SystemCommandRunner : public CommandRunner {
 public:
  Result<CommandOutput> Run(const Command& command) noexcept override;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_COMMAND_H_
