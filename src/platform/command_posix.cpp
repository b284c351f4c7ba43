#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/command.h"
#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/spawn_setup_posix.h"

namespace tovrik::platform {
namespace {

// Where a name is looked up when the manager has no PATH.
constexpr char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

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
void ReadToEnd(int out, int err, std::string* output,
               std::string* error_output) {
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
      (i == 0 ? output : error_output)->append(buf, static_cast<size_t>(n));
    }
  }
}

// The file to start for `program`: itself when it holds a "/", else the
// first executable regular file of that name in the folders of the
// manager's PATH, read under the environment lock (posix_spawnp would read
// it with getenv while another thread may be setting variables). Empty with
// *err set when there is none: EACCES when only files that may not be run
// were found, as execvp reports, else ENOENT.
std::string ResolveProgram(const std::string& program, int* err) {
  if (program.find('/') != std::string::npos) return program;
  const std::string path = GetEnv("PATH").value_or(kDefaultPath);
  *err = ENOENT;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    start = end + 1;
    // An empty entry is the current folder.
    const std::string candidate =
        folder.empty() ? program : folder + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
      return candidate;
    }
    *err = EACCES;
  }
  return {};
}

// The command's whole environment: the manager's PATH and the command's own
// variables. The rest of the manager's block (which holds every entry of
// the env file, of any size) is no business of a short command.
std::vector<std::string> CommandEnvironment(const Command& command) {
  std::vector<std::string> block;
  if (std::optional<std::string> path = GetEnv("PATH")) {
    block.push_back("PATH=" + *path);
  }
  OverlayEnvironment(block, command.env);
  return block;
}

// Starts `command` with its standard output on `out` and, when captured,
// its standard error on `err`: the process id.
Result<pid_t> Spawn(const Command& command, int out, int err) {
  int missing = 0;
  const std::string file = ResolveProgram(command.program, &missing);
  if (file.empty()) {
    return Status::Error(ErrnoFailure("start", command.program, missing));
  }
  SpawnSetup setup(/*new_session=*/false, /*working_directory=*/"");
  posix_spawn_file_actions_adddup2(setup.actions(), out, STDOUT_FILENO);
  if (command.stderr_mode == StderrMode::kCapture) {
    posix_spawn_file_actions_adddup2(setup.actions(), err, STDERR_FILENO);
  } else if (command.stderr_mode == StderrMode::kDiscard) {
    posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO,
                                     "/dev/null", O_WRONLY, 0);
  }
  setup.CloseOtherDescriptors();
  std::vector<std::string> argv_texts{command.program};
  argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = CommandEnvironment(command);
  std::vector<char*> argv = NullTerminated(argv_texts);
  std::vector<char*> envp = NullTerminated(env_texts);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, file.c_str(), setup.actions(),
                               setup.attr(), argv.data(), envp.data());
  if (rc != 0) return Status::Error(ErrnoFailure("start", command.program, rc));
  return pid;
}

// Reaps `pid`: its exit code, or how it ended otherwise.
Result<int> WaitForExit(pid_t pid, const std::string& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return Status::Error(ErrnoFailure("wait", program, errno));
    }
  }
  if (!WIFEXITED(status)) {
    return Status::Error(
        program + " ended by signal " +
        std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
  }
  return WEXITSTATUS(status);
}

}  // namespace

Result<CommandOutput> SystemCommandRunner::Run(
    const Command& command) noexcept {
  try {
    Pipe out, err;
    if (::pipe2(out.fd, O_CLOEXEC) != 0 ||
        (command.stderr_mode == StderrMode::kCapture &&
         ::pipe2(err.fd, O_CLOEXEC) != 0)) {
      return Status::Error("pipe: " + ErrnoText(errno));
    }
    Result<pid_t> pid = Spawn(command, out.fd[1], err.fd[1]);
    if (!pid.ok()) return pid.status();
    out.CloseEnd(1);
    err.CloseEnd(1);
    CommandOutput ran;
    ReadToEnd(out.fd[0], err.fd[0], &ran.output, &ran.error_output);
    Result<int> exit_code = WaitForExit(*pid, command.program);
    if (!exit_code.ok()) return exit_code.status();
    ran.exit_code = *exit_code;
    return ran;
  } catch (const std::exception& e) {
    return Status::Error(std::string("run command: ") + e.what());
  }
}

}  // namespace tovrik::platform
