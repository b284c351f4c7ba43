#include <windows.h>

#include <cstdio>
#include <optional>

#include "platform/file_lock.h"
#include "platform/nt_file_win32.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

std::mutex& ProcessMutex() {
  static std::mutex mu;
  return mu;
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens the file for writing when allowed; a file that is only readable to
// us can be locked as well.
HANDLE OpenExisting(const std::wstring& path) {
  HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    file = Open(path, GENERIC_READ, OPEN_EXISTING);
  }
  return file;
}

// OpenExisting, making a missing file when `create` is set. CREATE_NEW
// refuses a link that leads nowhere, so its target is never made.
HANDLE OpenToLock(const std::wstring& path, bool create) {
  HANDLE file = OpenExisting(path);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND ||
      !create) {
    return file;
  }
  file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
    return file;
  }
  return OpenExisting(path);  // made by another meanwhile, or a link
}

// The file's final path (links followed), in upper case as the file
// system compares names, hashed into the name of its lock's mutex.
std::optional<std::wstring> MutexName(HANDLE file) {
  std::optional<std::wstring> final_path = nt::FinalPath(file);
  if (!final_path) return std::nullopt;
  const std::wstring& name = *final_path;
  std::wstring upper(name.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                    static_cast<int>(name.size()), upper.data(),
                    static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0) {
    return std::nullopt;
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (wchar_t c : upper) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t hex[17];
  swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return std::wstring(L"Global\\tovrik-file-lock-") + hex;
}

Status Failure(const char* op, const std::string& path, HANDLE file) {
  const DWORD code = GetLastError();
  CloseHandle(file);
  return Status::Error(Win32Failure(op, path, code));
}

}  // namespace

Status FileLock::Lock(const std::string& path, bool create) {
  std::unique_lock<std::mutex> process_lock(ProcessMutex());
  const HANDLE file = OpenToLock(Widen(path), create);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", path, GetLastError()));
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a pipe or a device
    CloseHandle(file);
    return Status::Error("open " + path + ": not a regular file");
  }
  std::optional<std::wstring> name = MutexName(file);
  if (!name) return Failure("resolve", path, file);
  CloseHandle(file);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name->c_str());
  if (mutex == nullptr) {
    return Status::Error(Win32Failure("lock", path, GetLastError()));
  }
  // A holder that ended without unlocking leaves the mutex abandoned, and
  // the wait takes it over, as a descriptor lock ends with its process.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD code = GetLastError();
    CloseHandle(mutex);
    return Status::Error(Win32Failure("lock", path, code));
  }
  held_ = reinterpret_cast<intptr_t>(mutex);
  process_lock_ = std::move(process_lock);
  return Status::Ok();
}

void FileLock::Unlock() noexcept {
  if (held_ < 0) return;
  const HANDLE mutex = AsHandle(held_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  held_ = -1;
  process_lock_.unlock();
}

}  // namespace tovrik::platform
