#include <signal.h>

#include "platform/process_setup.h"

namespace tovrik::platform {

void PrepareProcess() noexcept { signal(SIGPIPE, SIG_IGN); }

}  // namespace tovrik::platform
