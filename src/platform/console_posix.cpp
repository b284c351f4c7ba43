#include "platform/console.h"

#include <unistd.h>

namespace tovrik::platform {

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace tovrik::platform
