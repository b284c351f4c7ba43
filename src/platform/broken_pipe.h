// What a write into a pipe or socket whose reader has gone does to the
// program. By default on Unix such a write ends the process with SIGPIPE;
// the program wants it to fail as a write error instead, which the writer
// reports. Windows has no such signal. Never throws.

#ifndef TOVRIK_PLATFORM_BROKEN_PIPE_H_
#define TOVRIK_PLATFORM_BROKEN_PIPE_H_

namespace tovrik::platform {

// Makes such writes fail with an error instead of ending the process, for
// the rest of the process. Programs it starts get the default back (spawn
// resets it). Called once by main() before any thread starts.
void IgnoreBrokenPipe();

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_BROKEN_PIPE_H_
