// The Windows steps of platform/output_folder. Each folder below the root is
// opened relative to its parent's handle (nt::OpenBelow, the counterpart of
// openat), as itself when it is a reparse point, and refused when the handle
// or the parent's listing shows a reparse point: the check and every later
// use are made on the handle held, so no link can slip in between them.
// Folder handles are kept without FILE_SHARE_DELETE, so that a folder in use
// cannot be renamed or deleted meanwhile either. The file at an entry's
// place is opened the same way; a reparse point there is deleted through
// its own handle and a new file made with FILE_CREATE, which fails if a link
// reappears. Relative names also keep the Win32 path rules (device names
// such as "CON", trailing dots) out of the way. Windows has no permission
// bits: the mode is ignored.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/nt_file_win32.h"
#include "platform/output_folder.h"
#include "platform/output_folder_os.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

// The longest path the wide functions take, in UTF-16 units with the
// "\\?\" prefix, its final NUL not counted.
constexpr size_t kMaxPathUnits = 32767 - 1;

constexpr char kLinkRefused[] = "is a link, which is never followed";

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE |
                                      FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                      FILE_READ_ATTRIBUTES;
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kFileAccess =
    GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ULONG kFileShare =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t AsInt(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The attributes of `handle`, which is closed when they cannot be read.
Result<DWORD> AttributesOrClose(HANDLE handle, const char* op,
                                const std::string& path) {
  DWORD error = 0;
  const DWORD attributes = nt::AttributesOf(handle, &error);
  if (error == 0) return attributes;
  CloseHandle(handle);
  return Status::Error(Win32Failure(op, path, error));
}

// Opens the file `name` below `parent` when it is a regular one, truncated,
// or makes it anew in place of a link; fails with the Win32 error.
Result<HANDLE> OpenFileInPlace(HANDLE parent, const std::wstring& name,
                               const std::string& path) {
  DWORD error = 0;
  HANDLE file = nt::OpenBelow(parent, name, kFileAccess, kFileShare,
                              FILE_OPEN_IF, 0, &error);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("create file", path, error));
  }
  Result<DWORD> attributes = AttributesOrClose(file, "create file", path);
  if (!attributes.ok()) return attributes.status();
  if (IsLink(*attributes)) {
    error = nt::MarkDeleted(file);
    CloseHandle(file);
    if (error != 0) return Status::Error(Win32Failure("delete", path, error));
    file = nt::OpenBelow(parent, name, kFileAccess, kFileShare, FILE_CREATE,
                         FILE_NON_DIRECTORY_FILE, &error);
    if (file == INVALID_HANDLE_VALUE) {
      return Status::Error(Win32Failure("create file", path, error));
    }
    return file;
  }
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return Status::Error("create file " + path + ": not a regular file");
  }
  FILE_END_OF_FILE_INFO empty{};
  if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &empty,
                                  sizeof(empty))) {
    error = GetLastError();
    CloseHandle(file);
    return Status::Error(Win32Failure("create file", path, error));
  }
  return file;
}

}  // namespace

Status OutputFile::Write(const void* data, size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (len > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(len, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(fd_), p, chunk, &written, nullptr)) {
      return Status::Error(Win32Failure("write", path_, GetLastError()));
    }
    p += written;
    len -= written;
  }
  return Status::Ok();
}

Status OutputFile::Close() {
  const intptr_t fd = fd_;
  fd_ = -1;
  if (fd >= 0 && !CloseHandle(AsHandle(fd))) {
    return Status::Error(Win32Failure("close", path_, GetLastError()));
  }
  return Status::Ok();
}

namespace output_folder_os {

PathMeasure Measure(const std::string& root,
                    const std::vector<std::string>& segments) {
  size_t units = nt::LongPath(root).size();
  for (const std::string& segment : segments) {
    units += 1 + Widen(segment).size();
  }
  return {units, kMaxPathUnits, "UTF-16 units",
          Win32ErrorText(ERROR_FILENAME_EXCED_RANGE)};
}

Result<intptr_t> OpenRoot(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(PathOf(root), ec);
  if (ec) {
    return Status::Error("create folder " + root + ": " + ec.message());
  }
  const HANDLE folder = CreateFileW(
      nt::LongPath(root).c_str(), kFolderAccess | SYNCHRONIZE, kFolderShare,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open folder", root, GetLastError()));
  }
  return AsInt(folder);
}

Result<intptr_t> OpenFolderBelow(intptr_t parent, const std::string& name,
                                 const std::string& path) {
  const std::wstring wide = Widen(name);
  DWORD error = 0;
  const HANDLE folder =
      nt::OpenBelow(AsHandle(parent), wide, kFolderAccess, kFolderShare,
                    FILE_OPEN_IF, FILE_DIRECTORY_FILE, &error);
  if (folder == INVALID_HANDLE_VALUE) {
    std::string reason = Win32ErrorText(error);
    if (IsLink(nt::ListedAttributes(AsHandle(parent), wide))) {
      reason = kLinkRefused;
    } else if (error == ERROR_DIRECTORY) {
      reason = "is not a folder";
    }
    return Status::Error("create folder " + path + ": " + reason);
  }
  Result<DWORD> attributes = AttributesOrClose(folder, "create folder", path);
  if (!attributes.ok()) return attributes.status();
  if (IsLink(*attributes) ||
      IsLink(nt::ListedAttributes(AsHandle(parent), wide))) {
    CloseHandle(folder);
    return Status::Error("create folder " + path + ": " + kLinkRefused);
  }
  return AsInt(folder);
}

Result<intptr_t> CreateFileBelow(intptr_t parent, const std::string& name,
                                 const std::string& path,
                                 std::optional<uint32_t>) {
  Result<HANDLE> file = OpenFileInPlace(AsHandle(parent), Widen(name), path);
  if (!file.ok()) return file.status();
  return AsInt(*file);
}

void CloseFolder(intptr_t handle) { CloseHandle(AsHandle(handle)); }

}  // namespace output_folder_os
}  // namespace tovrik::platform
