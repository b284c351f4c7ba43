// A file that one writer at a time may write, across processes: opening it
// (created when missing) takes an exclusive advisory lock without waiting,
// and only then is its old content cut away. The writing handle can be
// closed while the lock is kept, so that what was written can be read back
// (a package unpacked, say) before anyone else may rewrite it; Release gives
// the lock up. Failures carry "<operation> <path>: <reason>" texts; a file
// locked by another writer fails with HeldByAnother() true. Not shared
// between threads; nothing throws beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_EXCLUSIVE_FILE_H_
#define TOVRIK_PLATFORM_EXCLUSIVE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"

namespace tovrik::platform {

class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ~ExclusiveFile() { Release(); }
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Opens `path` for writing, locks it and empties it. REQUIRES: not open.
  Status Open(const std::string& path);
  // After a failed Open: whether another writer holds the lock.
  bool HeldByAnother() const { return held_by_another_; }

  // Writes all of `data`, retrying short and interrupted writes.
  Status Write(const char* data, size_t size);

  // Closes the writing handle and keeps the lock; ok when nothing is open.
  Status CloseWriting();

  // Closes whatever is open and gives up the lock.
  void Release();

 private:
  std::string path_;
  intptr_t writer_ = -1;  // the writing handle, -1 when closed
  intptr_t holder_ = -1;  // a second handle keeping the lock, -1 when none
  bool held_by_another_ = false;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_EXCLUSIVE_FILE_H_
