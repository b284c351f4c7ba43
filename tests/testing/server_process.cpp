#include "testing/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <vector>

#include "testing/child_environment.h"

namespace tovrik::test {

ServerProcess::ServerProcess(const std::string& cwd,
                             const std::string& program) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  std::vector<std::string> env = ScrubbedEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int rc =
      posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("spawn failed");
  }
  out_fd_ = pipe_fds[0];
  reader_ = std::thread([this] { ReadLoop(); });
}

ServerProcess::~ServerProcess() {
  // A zero timeout polls once. The test is whether an exit code is present, not its value, so a
  // server that ended with 0 is not killed.
  if (!WaitForExit(std::chrono::milliseconds(0))) {
    kill(-pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(10));
  }
  // The reader uses out_fd_, so it must have finished before the descriptor is closed.
  if (reader_.joinable()) reader_.join();
  close(out_fd_);
}

void ServerProcess::ReadLoop() {
  // Programs the server started inherit the pipe, so its end is not
  // awaited: reading stops once the server itself has ended.
  char buf[4096];
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice exited_ even when the server is silent or another
    // process holds the pipe open.
    int ready = poll(&p, 1, 50);
    if (ready > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(out_fd_, buf, sizeof(buf));
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        output_.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    if (ready > 0 && !(p.revents & POLLIN)) return;  // hang-up: no writers left
    bool exited = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      exited = exited_;
    }
    if (exited) {
      // Everything the server wrote is in the pipe by now: take it all.
      DrainAvailable();
      return;
    }
  }
}

void ServerProcess::DrainAvailable() {
  char buf[4096];
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    // A zero timeout takes only what is already there, so a surviving child of the server cannot
    // keep this waiting.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = read(out_fd_, buf, sizeof(buf));
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(mu_);
    output_.append(buf, static_cast<size_t>(n));
  }
}

std::string ServerProcess::Output() const {
  std::lock_guard<std::mutex> lock(mu_);
  return output_;
}

bool ServerProcess::WaitForOutput(const std::string& text,
                                  std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look catches text that arrived during the final sleep, and makes a zero timeout still
  // check once.
  return Output().find(text) != std::string::npos;
}

std::optional<uint16_t> ServerProcess::WaitForPort(
    std::chrono::milliseconds timeout) {
  if (!WaitForOutput("Now listening on: http://", timeout)) return std::nullopt;
  static const std::regex kLine(R"(Now listening on: http://[^\n]*:(\d+)\n)");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch m;
    std::string out = Output();
    if (std::regex_search(out, m, kLine)) {
      return static_cast<uint16_t>(std::stoi(m[1].str()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Reaches the server process alone, unlike the destructor's kill, which goes to the whole group.
void ServerProcess::Signal(int signal_number) { kill(pid_, signal_number); }

std::optional<int> ServerProcess::WaitForExit(
    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (exited_) return exit_code_;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      std::lock_guard<std::mutex> lock(mu_);
      exited_ = true;
      exit_code_ =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Output() is complete once the exit is reported.
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(mu_);
  return exit_code_;
}

}  // namespace tovrik::test
