/*
 * Runs a function in a forked child and carries its text back to the parent through a pipe.
 * RunInChild forks, ChildMain gives up root if asked, calls the body and writes its text, and the
 * parent reads to end of file before it collects the exit status.
 */
#include "testing/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tovrik::test {
namespace {

constexpr uid_t kNobody = 65534;

// Groups go first and the user last, since after setuid the process may no longer change its
// groups.
bool DropRoot() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
         ::setuid(kNobody) == 0;
}

[[noreturn]] void ChildMain(const std::function<std::string()>& body,
                            ChildOptions options, int out) {
  std::string text = options.unprivileged && !DropRoot()
                         ? std::string("could not drop root")
                         : body();
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(out, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::_exit(0);  // no atexit handlers of the test runner in the child
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& body,
                       ChildOptions options) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    ChildMain(body, options, fds[1]);
  }
  ::close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  // Draining the pipe before waitpid matters: text larger than the pipe's buffer would block the
  // child while the parent waited for it.
  while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) {
    result.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tovrik::test
