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

Result<CommandOutput> PosixCommandRunner::Run(const Command& command) noexcept {
  try {
    return Status::Error("run " + command.program +
                         ": short-lived commands are not supported on this "
                         "system yet");
  } catch (...) {
    return Status::Error("");
  }
}

}  // namespace tovrik::platform
