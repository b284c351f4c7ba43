#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/files.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

// Readers let others read, write, rename and delete the file meanwhile, as
// on POSIX systems (the env file is replaced by rename while it is read).
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<std::string> ReadUpTo(const std::string& path, size_t limit) {
  const HANDLE file =
      CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", path, GetLastError()));
  }
  std::string content;
  char buf[65536];
  while (content.size() < limit) {
    const size_t want = std::min(sizeof(buf), limit - content.size());
    DWORD n = 0;
    if (!ReadFile(file, buf, static_cast<DWORD>(want), &n, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer has gone
      CloseHandle(file);
      return Status::Error(Win32Failure("read", path, code));
    }
    if (n == 0) break;
    content.append(buf, n);
  }
  CloseHandle(file);
  return content;
}

// The attributes of `path`, a link followed; false when it cannot be read.
bool AttributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data,
                  DWORD* code) {
  // GetFileAttributesEx describes a link itself; opening the path follows
  // it, as stat() does.
  const HANDLE file =
      CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(file, &info) != 0;
  *code = GetLastError();
  CloseHandle(file);
  if (!read) return false;
  data->dwFileAttributes = info.dwFileAttributes;
  data->nFileSizeHigh = info.nFileSizeHigh;
  data->nFileSizeLow = info.nFileSizeLow;
  return true;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  return ReadUpTo(path, std::numeric_limits<size_t>::max());
}

Result<std::string> ReadFileStart(const std::string& path, size_t limit) {
  return ReadUpTo(path, limit);
}

Result<uint64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  DWORD code = 0;
  if (!AttributesOf(path, &data, &code)) {
    return Status::Error(Win32Failure("stat", path, code));
  }
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool IsRegularFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  DWORD code = 0;
  return AttributesOf(path, &data, &code) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  DWORD code = 0;
  return AttributesOf(path, &data, &code) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  DWORD code = 0;
  return AttributesOf(path, &data, &code);
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses any entry at `to`
// (ERROR_ALREADY_EXISTS), a dangling link included, and moves a link itself.
Status RenameNoReplace(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0)) {
    return Status::Error(Win32Failure("rename", from, GetLastError()));
  }
  return Status::Ok();
}

}  // namespace tovrik::platform
