// The posix_spawn set-up shared by every child this program starts: the
// file actions (descriptors 3 and up closed, an optional working folder)
// and the attributes (signal mask cleared; SIGINT, SIGTERM, SIGPIPE, SIGCHLD
// and SIGHUP back to their defaults; optionally a session of its own), and
// the argv/envp pointer arrays. Internal to platform/*_posix.cpp.

#ifndef TOVRIK_PLATFORM_SPAWN_SETUP_POSIX_H_
#define TOVRIK_PLATFORM_SPAWN_SETUP_POSIX_H_

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tovrik::platform {

class SpawnSetup {
 public:
  SpawnSetup(bool new_session, const std::string& working_directory) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    if (!working_directory.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions_,
                                           working_directory.c_str());
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP})
      sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Call after the caller's own file actions: closes descriptors 3 and up.
  void CloseOtherDescriptors() {
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Pointers to `texts` followed by a null pointer, for argv and envp.
inline std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_SPAWN_SETUP_POSIX_H_
