#include <signal.h>

#include "platform/broken_pipe.h"

namespace tovrik::platform {

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace tovrik::platform
