// FileLock is an exclusive advisory lock on a lock file, held against other
// processes (flock on the file) and against other threads of this process
// (one process-wide mutex, since flock may be per process where it is
// emulated, for instance on network file systems). It guards the
// read-modify-write of a file that is replaced by rename: the lock file must
// be a stable sibling, never the replaced file itself. Nothing throws beyond
// std::bad_alloc. A FileLock object is not shared between threads.

#ifndef TOVRIK_PLATFORM_FILE_LOCK_H_
#define TOVRIK_PLATFORM_FILE_LOCK_H_

#include <mutex>
#include <string>

namespace tovrik::platform {

struct [[nodiscard]] LockResult {
  bool success = false;
  std::string error;  // "<operation> <path>: <reason>"; empty on success
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Blocks until this object holds the lock on `lock_path`, creating the
  // file (mode 0644 before the umask) when missing. Within one process only
  // one FileLock is held at a time, whatever its path.
  // REQUIRES: this object holds no lock; the same thread unlocks it.
  LockResult Lock(const std::string& lock_path);

  // Releases the lock when held; the lock file stays.
  void Unlock() noexcept;

  bool locked() const { return fd_ >= 0; }

 private:
  std::unique_lock<std::mutex> process_lock_;
  int fd_ = -1;  // the open lock file while locked
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILE_LOCK_H_
