// Starts the built tovrik binary in server mode (no arguments) for
// end-to-end tests and follows its output while it runs: waiting for a line,
// reading the port it listens on, signalling it and collecting its exit
// code. The child runs in its own process group, which is killed when the
// object goes away.

#ifndef TOVRIK_TESTS_TESTING_SERVER_PROCESS_H_
#define TOVRIK_TESTS_TESTING_SERVER_PROCESS_H_

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tovrik::test {

class ServerProcess {
 public:
  // Starts `program` with no arguments in `cwd`.
  explicit ServerProcess(const std::string& cwd,
                         const std::string& program = TOVRIK_BINARY);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int pid() const { return pid_; }
  // Everything written so far (standard output and error).
  std::string Output() const;
  // True once the output holds `text`; false after `timeout`.
  bool WaitForOutput(
      const std::string& text,
      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The port of the "Now listening on: http://<host>:<port>" line.
  std::optional<uint16_t> WaitForPort(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void Signal(int signal_number);
  // The exit code once the process ends; absent after `timeout` (it is then
  // killed).
  std::optional<int> WaitForExit(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  void ReadLoop();
  void DrainAvailable();

  int pid_ = -1;
  int out_fd_ = -1;
  std::thread reader_;
  mutable std::mutex mu_;
  std::string output_;  // guarded by mu_
  bool exited_ = false;
  int exit_code_ = -1;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SERVER_PROCESS_H_
