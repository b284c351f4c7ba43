/*
 * Locks a file before emptying it and keeps two handles on one file object. Open stores each
 * handle as soon as it has it, so after a failure at a later step Release closes what was opened.
 * Write uses the first handle; CloseWriting drops it, and the lock stays with the second until
 * Release.
 */
#include <windows.h>

#include <algorithm>

#include "platform/exclusive_file.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

Status ExclusiveFile::Open(const std::string& path) {
  path_ = path;
  held_by_another_ = false;
  // OPEN_ALWAYS keeps existing content, so a caller that then fails to get the lock has destroyed
  // nothing. Sharing everything lets a second writer get as far as the lock.
  HANDLE file =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", path, GetLastError()));
  }
  writer_ = reinterpret_cast<intptr_t>(file);
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                  MAXDWORD, MAXDWORD, &whole)) {
    const DWORD err = GetLastError();
    held_by_another_ = err == ERROR_LOCK_VIOLATION;
    return Status::Error(Win32Failure("lock", path, err));
  }
  // The lock belongs to the file object, which this second handle keeps
  // open after the writing handle is closed.
  HANDLE holder = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &holder,
                       0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return Status::Error(Win32Failure("lock", path, GetLastError()));
  }
  holder_ = reinterpret_cast<intptr_t>(holder);
  // Nothing has moved the new handle's file pointer, so the end is set at offset 0.
  if (!SetEndOfFile(file)) {
    return Status::Error(Win32Failure("truncate", path, GetLastError()));
  }
  return Status::Ok();
}

Status ExclusiveFile::Write(const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    // WriteFile takes a 32-bit count: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(size - at, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(writer_), data + at, chunk, &written, nullptr)) {
      return Status::Error(Win32Failure("write", path_, GetLastError()));
    }
    at += written;
  }
  return Status::Ok();
}

Status ExclusiveFile::CloseWriting() {
  if (writer_ < 0) return Status::Ok();
  HANDLE file = AsHandle(writer_);
  // Cleared first, so Release does not close the same handle again after a failure here.
  writer_ = -1;
  if (!CloseHandle(file)) {
    return Status::Error(Win32Failure("close", path_, GetLastError()));
  }
  return Status::Ok();
}

void ExclusiveFile::Release() {
  (void)CloseWriting();
  if (holder_ >= 0) CloseHandle(AsHandle(holder_));
  holder_ = -1;
}

}  // namespace tovrik::platform
