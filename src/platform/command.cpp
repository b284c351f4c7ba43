#include "platform/command.h"

namespace tovrik::platform {

Swappable<CommandRunner>& CommandRunnerSlot() {
  static SystemCommandRunner real;
  static Swappable<CommandRunner> slot(real);
  return slot;
}

}  // namespace tovrik::platform
