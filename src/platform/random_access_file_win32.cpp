#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/random_access_file.h"
#include "platform/wide_text_win32.h"

// The object keeps a C runtime descriptor (random_access_file.h holds an
// int), made from the Win32 handle with _open_osfhandle; reads go to the
// handle with an explicit offset, so no file position is shared.

namespace tovrik::platform {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

OpenFileResult RandomAccessFile::Open(const std::string& path) {
  OpenFileResult result;
  // Others may read, write, rename or delete the file meanwhile, as on
  // POSIX systems.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = Win32Failure("open", path, GetLastError());
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    result.error = Win32Failure("stat", path, GetLastError());
    CloseHandle(handle);
    return result;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    result.error = "open " + path + ": not a regular file";
    CloseHandle(handle);
    return result;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    result.error = "open " + path + ": out of descriptors";
    CloseHandle(handle);
    return result;
  }
  const uint64_t size =
      (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  result.file.reset(new RandomAccessFile(fd, size, path));
  result.success = true;
  return result;
}

RandomAccessFile::~RandomAccessFile() { _close(fd_); }  // closes the handle

bool RandomAccessFile::ReadAt(uint64_t offset, void* out, size_t len,
                              size_t* got, std::string* error) const {
  auto* dest = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < len) {
    const uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want =
        static_cast<DWORD>(std::min<size_t>(len - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(HandleOf(fd_), dest + done, want, &n, &where)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      *error = Win32Failure("read", path_, code);
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return true;
}

}  // namespace tovrik::platform
