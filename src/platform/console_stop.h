// Stop requests that reach a console program as something other than
// SIGINT or SIGTERM. On Windows, Ctrl+Break, closing the console window,
// the user's logoff and the system's shutdown come as console control
// events (the C runtime turns only Ctrl+C into SIGINT): each calls `stop`.
// The system ends the program as soon as the handler of a close, logoff or
// shutdown returns (and at the latest some seconds after the event), so
// that handler waits after calling `stop` until the program has ended on
// its own. On POSIX systems there is nothing of the kind and this does
// nothing. Call at most once; `stop` runs on a thread of the system's and
// must be thread-safe. Never throws.

#ifndef TOVRIK_PLATFORM_CONSOLE_STOP_H_
#define TOVRIK_PLATFORM_CONSOLE_STOP_H_

namespace tovrik::platform {

// `stop` is a plain function so that the handler needs no allocation.
void CallOnConsoleStop(void (*stop)()) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CONSOLE_STOP_H_
