#include <windows.h>

#include "platform/file_time_win32.h"
#include "platform/file_times.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {

// NTFS, ReFS and FAT record the creation time of files and folders alike,
// so it is always a birth time here.
Result<FileCreation> CreationTime(const std::string& path) {
  // Attribute reads only; folders need FILE_FLAG_BACKUP_SEMANTICS to be
  // opened at all. A link is followed, as no FILE_FLAG_OPEN_REPARSE_POINT
  // is given.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", path, GetLastError()));
  }
  FILETIME created{};
  const bool read = GetFileTime(handle, &created, nullptr, nullptr) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!read) return Status::Error(Win32Failure("GetFileTime", path, error));
  return FileCreation{TimePointOfFileTime(FileTimeValue(
                          created.dwLowDateTime, created.dwHighDateTime)),
                      /*is_birth_time=*/true};
}

}  // namespace tovrik::platform
