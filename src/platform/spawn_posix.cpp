#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/spawn.h"
#include "platform/spawn_setup_posix.h"

namespace tovrik::platform {
namespace {

// Children whose waiter thread could not be started; every later spawn
// reaps those that have ended.
std::mutex& UnwatchedMutex() {
  static std::mutex mu;
  return mu;
}
std::vector<pid_t>& Unwatched() {  // guarded by UnwatchedMutex()
  static std::vector<pid_t> pids;
  return pids;
}

void ReapUnwatched() {
  std::lock_guard<std::mutex> lock(UnwatchedMutex());
  // WNOHANG makes waitpid return 0 for a child still running, which keeps its pid listed. ECHILD
  // means there is no such child left to wait for, so that entry is dropped too.
  std::erase_if(Unwatched(), [](pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void* WaitForChild(void* arg) {
  // The pid travels inside the pointer value itself, so there is no argument object to keep alive
  // or free.
  const auto pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// Starts a detached thread that reaps `pid`. It blocks every signal, so
// that signals meant for the manager are never delivered to it.
void WatchChild(pid_t pid) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked before pthread_create and the
  // caller's mask is put back afterwards, whether or not creation succeeded.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  int rc =
      ::pthread_create(&thread, &attr, WaitForChild,
                       reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::lock_guard<std::mutex> lock(UnwatchedMutex());
    Unwatched().push_back(pid);
  }
}

}  // namespace

Result<int32_t> SpawnDetached(const SpawnRequest& request) noexcept {
  try {
    ReapUnwatched();
    // The child changes folder before it runs the program, so a relative
    // program path must be fixed against ours first.
    std::error_code ec;
    std::string program =
        std::filesystem::absolute(request.program, ec).string();
    if (ec || request.program.empty()) program = request.program;
    const std::string folder = request.working_directory.empty()
                                   ? std::string(".")
                                   : request.working_directory;
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), request.args.begin(),
                      request.args.end());
    std::vector<std::string> env_texts = request.environment;
    std::vector<char*> argv = NullTerminated(argv_texts);
    std::vector<char*> envp = NullTerminated(env_texts);
    SpawnSetup setup(/*new_session=*/true, request.working_directory);
    setup.CloseOtherDescriptors();
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(),
                           argv.data(), envp.data());
    if (rc != 0) {
      return Status::Error("start '" + program + "' in '" + folder +
                           "': " + ErrnoText(rc));
    }
    WatchChild(pid);
    return static_cast<int32_t>(pid);
  } catch (const std::exception& e) {
    return Status::Error(std::string("start program: ") + e.what());
  }
}

Result<std::string> ReadProcessName(int32_t pid) noexcept {
  try {
    Result<std::string> comm =
        ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
    if (comm.ok() && !comm->empty() && comm->back() == '\n') comm->pop_back();
    return comm;
  } catch (const std::exception& e) {
    return Status::Error(std::string("read process name: ") + e.what());
  }
}

}  // namespace tovrik::platform
