// Stand-in for platform/command (short-lived commands with their output)
// in the Windows build, until its CreateProcessW-and-pipes form is written:
// every command fails to start.

#include "platform/command.h"

namespace tovrik::platform {

Swappable<CommandRunner>& CommandRunnerSlot() {
  static PosixCommandRunner real;
  static Swappable<CommandRunner> slot(real);
  return slot;
}

CommandResult PosixCommandRunner::Run(const Command& command) noexcept {
  CommandResult result;
  try {
    result.error = "run " + command.program +
                   ": short-lived commands are not supported on this system "
                   "yet";
  } catch (...) {
  }
  return result;
}

}  // namespace tovrik::platform
