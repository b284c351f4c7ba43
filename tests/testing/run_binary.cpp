#include "testing/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

#include "testing/child_environment.h"

namespace tovrik::test {
namespace {

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (const std::string& entry : ScrubbedEnvironment()) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> block;
  for (const auto& [k, v] : env) block.push_back(k + "=" + v);
  return block;
}

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn is done;
// the null ends the list as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult RunProgram(const RunOptions& options) {
  int out_pipe[2], in_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec, but the duplicates made here are not, so the child keeps just
  // descriptors 0, 1 and 2 of them.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // With group 0 the child leads a new process group whose id is its pid, which lets the timeout
  // kill its descendants in that group too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<std::string> argv_texts{options.program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.program.c_str(), &actions, &attr,
                       argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out_pipe[1]);
  close(in_pipe[0]);
  RunResult result;
  if (rc != 0) {
    close(out_pipe[0]);
    close(in_pipe[1]);
    result.output = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }
  // Feed standard input (small texts fit the pipe), then close it.
  signal(SIGPIPE, SIG_IGN);
  if (!options.stdin_text.empty()) {
    ssize_t ignored =
        write(in_pipe[1], options.stdin_text.data(), options.stdin_text.size());
    (void)ignored;
  }
  close(in_pipe[1]);

  // Read until the child has exited; programs it started may keep the
  // pipe open, so its end is not awaited.
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buf[4096];
  int status = 0;
  bool exited = false;
  while (!exited) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      // The negative pid addresses the whole group; waitpid then reaps the child so that no zombie
      // stays behind.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    pollfd p{out_pipe[0], POLLIN, 0};
    poll(&p, 1, 20);
    // Checked before the pipe is drained: once the exit is seen, the reads below still collect
    // what the child wrote just before it ended.
    exited = waitpid(pid, &status, WNOHANG) == pid;
    ssize_t n;
    while ((n = read(out_pipe[0], buf, sizeof(buf))) > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    }
  }
  close(out_pipe[0]);
  if (!result.timed_out && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace tovrik::test
