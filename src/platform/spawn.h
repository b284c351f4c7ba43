// Starts the long-lived programs of the process manager and lets them go.
// Each is started directly from an argument list (never through a shell),
// with an environment block and a working folder of the caller's choosing,
// in a session of its own (so an interrupt or hang-up from the manager's
// terminal never reaches it), with an empty signal mask, default
// dispositions for SIGINT, SIGTERM, SIGPIPE, SIGCHLD and SIGHUP, and no
// descriptor of the manager but standard input, output and error. A
// detached waiter thread per child reaps it when it ends, so no zombie is
// left however many programs are started; the child keeps running after
// the manager ends. On Windows the program is started with CreateProcessW:
// its command line is the quoted program followed by the argument text as
// given, the environment block is sorted and names compare without regard
// to case, it joins a process group of its own (so the manager's Ctrl+C
// does not reach it), shares the manager's console and standard streams,
// and inherits no other handle. Nothing here throws beyond std::bad_alloc in
// building the request; every operation is thread-safe.

#ifndef TOVRIK_PLATFORM_SPAWN_H_
#define TOVRIK_PLATFORM_SPAWN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace tovrik::platform {

struct SpawnRequest {
  // The executable, run as is (no PATH search). A relative path is taken
  // from the manager's current folder, not from working_directory.
  std::string program;
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program
  // The same arguments as one command-line text, as the profile gives
  // them; Windows passes it to the program as it is (args is unused there).
  std::string argument_text;
  std::vector<std::string>
      environment;                // the child's whole block, "NAME=value"
  std::string working_directory;  // empty: the manager's own
};

// Starts `request` as a detached child: the child's process id (> 0). Fails
// with "start '<program>' in '<folder>': <reason>" when nothing was started.
Result<int32_t> SpawnDetached(const SpawnRequest& request) noexcept;

// The name of process `pid` as the system reports it: /proc/<pid>/comm on
// Linux, the image file name without ".exe" on Windows. Fails once the
// process has been reaped.
Result<std::string> ReadProcessName(int32_t pid) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_SPAWN_H_
