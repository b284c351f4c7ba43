// Files opened relative to an open folder, as openat() does on POSIX
// systems: NtCreateFile with the folder's handle as the root of a one-segment
// name, so that whatever happens to the path above the folder, the name is
// looked up in the folder held. Reparse points (symlinks, junctions) are
// opened as themselves, never followed. Also the "\\?\" form of a path,
// the final path of a handle, the attributes of an open handle and of a
// listed entry, folder listings and deletion through a handle. Internal to
// platform/*_win32.cpp (it includes <windows.h>); thread-safe; throws only
// std::bad_alloc.

#ifndef TOVRIK_PLATFORM_NT_FILE_WIN32_H_
#define TOVRIK_PLATFORM_NT_FILE_WIN32_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrik::platform::nt {

// The absolute "\\?\" form of `utf8`, which the wide Win32 functions take
// past MAX_PATH ("\\?\UNC\server\share\..." for a network path). A path
// that already has the prefix is kept.
std::wstring LongPath(std::string_view utf8);

// The final path that the handle `file` names (links followed), without
// the "\\?\" prefix that GetFinalPathNameByHandleW puts before it; none
// when the system cannot tell.
std::optional<std::wstring> FinalPath(HANDLE file);

// Opens `name`, one segment, below the open folder `parent`; a reparse
// point at `name` is opened itself. `disposition` and `options` are
// NtCreateFile's (FILE_OPEN_IF, FILE_DIRECTORY_FILE, ...); the handle is
// synchronous. INVALID_HANDLE_VALUE with *error set (a Win32 code) on
// failure.
HANDLE OpenBelow(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
                 ULONG share, ULONG disposition, ULONG options, DWORD* error);

// The FILE_ATTRIBUTE_* bits of what `handle` is open on; 0 with *error set
// on failure.
DWORD AttributesOf(HANDLE handle, DWORD* error);

// The attributes that the listing of the open folder `folder` gives its
// entry `name`; 0 when the listing has no such entry. The listing can show
// a link that an open does not (Wine's view of a Unix link to a folder).
DWORD ListedAttributes(HANDLE folder, std::wstring_view name);

struct ListedEntry {
  std::wstring name;
  DWORD attributes = 0;
};

// Every entry of the open folder `folder` but "." and "..". False with
// *error set on failure.
bool ListFolder(HANDLE folder, std::vector<ListedEntry>* entries, DWORD* error);

// Deletes what `handle` is open on (opened with DELETE) when its last
// handle closes: a link itself, never its target. A read-only file loses
// that attribute first (the handle then needs FILE_WRITE_ATTRIBUTES).
// 0, or the Win32 error.
DWORD MarkDeleted(HANDLE handle);

}  // namespace tovrik::platform::nt

#endif  // TOVRIK_PLATFORM_NT_FILE_WIN32_H_
