// Stand-in for platform/command (short-lived commands with their output)
// in the Windows build: every command fails to start. Nothing on Windows
// runs a short-lived command (the one user, the execute permission of an
// unpacked program, is skipped there), so no CreateProcessW-and-pipes form
// is written until something needs one.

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
