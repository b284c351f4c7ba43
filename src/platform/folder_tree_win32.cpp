// The Windows walk of platform/folder_tree. Every entry is opened relative
// to its folder's handle and as itself (nt::OpenBelow), and only a handle
// that shows a plain folder is listed and entered; anything else, a
// reparse point included, is deleted through its own handle. An entry that
// the listing shows as a link but that opens as something else (a link the
// system resolves on its own, as Wine does with Unix links) is left alone
// and fails the removal, since deleting it could reach its target.

#include <windows.h>

#include <vector>

#include "platform/folder_tree.h"
#include "platform/nt_file_win32.h"

namespace tovrik::platform {
namespace {

constexpr ACCESS_MASK kAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ULONG kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsGone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

DWORD RemoveOpened(HANDLE handle, DWORD listed);

// Deletes what the open folder `folder` holds.
DWORD RemoveChildren(HANDLE folder) {
  std::vector<nt::ListedEntry> entries;
  DWORD error = 0;
  if (!nt::ListFolder(folder, &entries, &error)) return error;
  for (const nt::ListedEntry& entry : entries) {
    const HANDLE child = nt::OpenBelow(folder, entry.name, kAccess, kShare,
                                       FILE_OPEN, 0, &error);
    if (child == INVALID_HANDLE_VALUE) {
      if (IsGone(error)) continue;  // deleted meanwhile
      return error;
    }
    error = RemoveOpened(child, entry.attributes);
    if (error != 0) return error;
  }
  return 0;
}

// Deletes what `handle` is open on, its content first when it is a plain
// folder, and closes it; `listed` is what its folder's listing said of it.
DWORD RemoveOpened(HANDLE handle, DWORD listed) {
  DWORD error = 0;
  const DWORD attributes = nt::AttributesOf(handle, &error);
  if (error == 0 && IsLink(listed) && !IsLink(attributes)) {
    error = ERROR_CANT_ACCESS_FILE;
  }
  if (error == 0 && !IsLink(attributes) &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = RemoveChildren(handle);
  }
  if (error == 0) error = nt::MarkDeleted(handle);
  CloseHandle(handle);
  return error;
}

// What the listing of its folder says of `path`; 0 when it lists nothing.
DWORD ListedAttributes(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return found.dwFileAttributes;
}

}  // namespace

std::error_code RemoveTree(const std::string& path) {
  const std::wstring long_path = nt::LongPath(path);
  const HANDLE root = CreateFileW(
      long_path.c_str(), kAccess | SYNCHRONIZE, kShare, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = root == INVALID_HANDLE_VALUE
                    ? GetLastError()
                    : RemoveOpened(root, ListedAttributes(long_path));
  if (IsGone(error)) error = 0;
  return std::error_code(static_cast<int>(error), std::system_category());
}

}  // namespace tovrik::platform
