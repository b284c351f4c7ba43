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

Result<std::unique_ptr<RandomAccessFile>> RandomAccessFile::Open(
    const std::string& path) {
  // Others may read, write, rename or delete the file meanwhile, as on
  // POSIX systems.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", path, GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    Status failed = Status::Error(Win32Failure("stat", path, GetLastError()));
    CloseHandle(handle);
    return failed;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Status::Error("open " + path + ": not a regular file");
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return Status::Error("open " + path + ": out of descriptors");
  }
  const uint64_t size =
      (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return std::unique_ptr<RandomAccessFile>(
      new RandomAccessFile(fd, size, path));
}

RandomAccessFile::~RandomAccessFile() { _close(fd_); }  // closes the handle

Result<size_t> RandomAccessFile::ReadAt(uint64_t offset, void* out,
                                        size_t len) const {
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
      return Status::Error(Win32Failure("read", path_, code));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace tovrik::platform
