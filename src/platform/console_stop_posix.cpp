#include "platform/console_stop.h"

namespace tovrik::platform {

// Closing a terminal sends SIGHUP, which keeps its default meaning.
void CallOnConsoleStop(void (*)()) noexcept {}

}  // namespace tovrik::platform
