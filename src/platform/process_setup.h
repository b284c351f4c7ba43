// What the process sets up about itself before anything else runs. On
// POSIX systems SIGPIPE is ignored, so that output into a pipe whose reader
// has gone fails as a write error instead of ending the program (children
// get the default back at spawn). On Windows the console, when there is
// one, takes and gives UTF-8 and reads the escape sequences of console.h
// (virtual-terminal processing); its earlier code pages and mode come back
// when the program exits. Call once, from main(), before any other thread
// exists; never throws.

#ifndef TOVRIK_PLATFORM_PROCESS_SETUP_H_
#define TOVRIK_PLATFORM_PROCESS_SETUP_H_

namespace tovrik::platform {

void PrepareProcess() noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PROCESS_SETUP_H_
