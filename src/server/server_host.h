// Server mode: loads the configuration, sets up the console log output,
// builds the one profile table of the run, stops and restarts every profile
// (the auto-kill and auto-start phases, unless switched off), registers the
// routes, then serves the control API and runs the guardian until SIGINT or
// SIGTERM. A start-up that cannot go on (a LOG_LEVEL that names no level, a
// log folder that cannot be made, an address that cannot be bound) ends in
// order with a message and exit code 1; a normal stop gives 0. A stop signal
// before the host runs, or work that still blocks when the shutdown limit
// has passed, leaves threads behind that the caller must not wait for: it
// ends the process at once (std::_Exit). Never throws. Call once, from
// main(), before any other thread exists.

#ifndef TOVRIK_SERVER_SERVER_HOST_H_
#define TOVRIK_SERVER_SERVER_HOST_H_

namespace tovrik::server {

struct [[nodiscard]] ServerOutcome {
  int exit_code = 0;
  bool work_abandoned = false;  // threads still run: end without waiting
};

// Runs server mode to its end.
ServerOutcome RunServer() noexcept;

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_SERVER_HOST_H_
