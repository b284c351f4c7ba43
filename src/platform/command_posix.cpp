#include "platform/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/spawn_setup_posix.h"

namespace tovrik::platform {
namespace {

std::atomic<CommandRunner*>& Current() {
  static PosixCommandRunner real;
  static std::atomic<CommandRunner*> current{&real};
  return current;
}

// Closes both ends of a pipe that are still open.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void CloseEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// Reads `out` (and `err` when >= 0) to their ends without letting either
// pipe fill up and stall the command.
void ReadToEnd(int out, int err, std::string* output, std::string* error) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = err >= 0 ? 2 : 1;
  char buf[8192];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? output : error)->append(buf, static_cast<size_t>(n));
    }
  }
}

}  // namespace

CommandRunner& DefaultCommandRunner() { return *Current().load(); }

ScopedCommandRunner::ScopedCommandRunner(CommandRunner& runner)
    : previous_(Current().exchange(&runner)) {}

ScopedCommandRunner::~ScopedCommandRunner() { Current().store(previous_); }

CommandResult PosixCommandRunner::Run(const Command& command) noexcept {
  CommandResult result;
  try {
    Pipe out, err;
    if (::pipe2(out.fd, O_CLOEXEC) != 0 ||
        (command.stderr_mode == StderrMode::kCapture &&
         ::pipe2(err.fd, O_CLOEXEC) != 0)) {
      result.error = "pipe: " + ErrnoText(errno);
      return result;
    }
    SpawnSetup setup(/*new_session=*/false, /*working_directory=*/"");
    posix_spawn_file_actions_adddup2(setup.actions(), out.fd[1], STDOUT_FILENO);
    if (command.stderr_mode == StderrMode::kCapture) {
      posix_spawn_file_actions_adddup2(setup.actions(), err.fd[1], STDERR_FILENO);
    } else if (command.stderr_mode == StderrMode::kDiscard) {
      posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null",
                                       O_WRONLY, 0);
    }
    setup.CloseOtherDescriptors();

    std::vector<std::string> argv_texts{command.program};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = EnvironmentSnapshot();
    OverlayEnvironment(env_texts, command.env);
    std::vector<char*> argv = NullTerminated(argv_texts);
    std::vector<char*> envp = NullTerminated(env_texts);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, command.program.c_str(), setup.actions(),
                            setup.attr(), argv.data(), envp.data());
    if (rc != 0) {
      result.error = "start " + command.program + ": " + ErrnoText(rc);
      return result;
    }
    out.CloseEnd(1);
    err.CloseEnd(1);
    ReadToEnd(out.fd[0], err.fd[0], &result.output, &result.error_output);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        result.error = "wait " + command.program + ": " + ErrnoText(errno);
        return result;
      }
    }
    if (!WIFEXITED(status)) {
      result.error = command.program + " ended by signal " +
                     std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return result;
    }
    result.exit_code = WEXITSTATUS(status);
    result.success = true;
  } catch (const std::exception& e) {
    result.success = false;
    result.error = std::string("run command: ") + e.what();
  }
  return result;
}

}  // namespace tovrik::platform
