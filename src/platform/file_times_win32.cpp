#include <windows.h>

#include "platform/file_time_win32.h"
#include "platform/file_times.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {

// NTFS, ReFS and FAT record the creation time of files and folders alike,
// so it is always a birth time here.
CreationTimeResult CreationTime(const std::string& path) {
  CreationTimeResult result;
  // Attribute reads only; folders need FILE_FLAG_BACKUP_SEMANTICS to be
  // opened at all. A link is followed, as no FILE_FLAG_OPEN_REPARSE_POINT
  // is given.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = Win32Failure("open", path, GetLastError());
    return result;
  }
  FILETIME created{};
  const bool read = GetFileTime(handle, &created, nullptr, nullptr) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!read) {
    result.error = Win32Failure("GetFileTime", path, error);
    return result;
  }
  result.success = true;
  result.time = TimePointOfFileTime(
      FileTimeValue(created.dwLowDateTime, created.dwHighDateTime));
  result.is_birth_time = true;
  return result;
}

}  // namespace tovrik::platform
