// FileLock is an exclusive advisory lock on a file itself, held against
// other processes and against other threads of this process (one
// process-wide mutex, since flock may be per process where it is emulated,
// for instance on network file systems). On POSIX systems it is flock on
// the file; on Windows a named system mutex keyed by the file's final path
// (links followed, letter case folded), opened after the file and held
// without any handle on the file, since Windows refuses to rename over a
// file that a handle keeps open, and the holder replaces the file by
// rename. It guards the read-modify-write of a file without making any
// file beside it, so a file that may be written in a folder that may not
// works too. The file may be replaced by rename (WriteFileAtomically) while
// locked: on POSIX systems a locker that waited on the replaced file finds
// that the name now means another one (device and inode differ), and waits
// for the lock on that; the Windows lock belongs to the name already. So
// the holder excludes other processes until it replaces the file, and must
// not write it again after that. A holder that ends without unlocking
// releases the lock. Nothing throws beyond std::bad_alloc. A FileLock
// object is not shared between threads.

#ifndef TOVRIK_PLATFORM_FILE_LOCK_H_
#define TOVRIK_PLATFORM_FILE_LOCK_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "base/status.h"

namespace tovrik::platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Blocks until this object holds the lock on the regular file that `path`
  // names (a link is followed); fails with "<operation> <path>: <reason>". A
  // missing file is created empty (on POSIX mode 0666 less the umask) when
  // `create` is set, else fails with "open <path>: No such file or directory"
  // (the system's text), as does a link that leads nowhere (its target is never
  // made); a folder or another kind of file at `path` fails. Within one process
  // only one FileLock is held at a time, whatever its path. REQUIRES: this
  // object holds no lock; the same thread unlocks it.
  Status Lock(const std::string& path, bool create);

  // Releases the lock when held.
  void Unlock() noexcept;

  bool locked() const { return held_ >= 0; }

 private:
  std::unique_lock<std::mutex> process_lock_;
  // The locked file's descriptor (POSIX) or the held mutex (Windows), or -1.
  intptr_t held_ = -1;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_FILE_LOCK_H_
