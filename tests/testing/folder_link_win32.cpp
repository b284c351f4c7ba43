#include "testing/folder_link_win32.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "platform/wide_text_win32.h"

namespace tovrik::test {
namespace {

// REPARSE_DATA_BUFFER's mount point form, which only the driver kit
// headers declare.
struct MountPointData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  WCHAR names[1];
};

bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE folder = CreateFileW(
      link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const size_t names = (substitute.size() + 1 + target.size() + 1) * 2;
  std::vector<char> buffer(sizeof(MountPointData) + names);
  auto* data = reinterpret_cast<MountPointData*>(buffer.data());
  data->tag = IO_REPARSE_TAG_MOUNT_POINT;
  data->substitute_length = static_cast<USHORT>(substitute.size() * 2);
  data->print_offset = static_cast<USHORT>((substitute.size() + 1) * 2);
  data->print_length = static_cast<USHORT>(target.size() * 2);
  std::memcpy(data->names, substitute.c_str(), (substitute.size() + 1) * 2);
  std::memcpy(data->names + substitute.size() + 1, target.c_str(),
              (target.size() + 1) * 2);
  data->data_length = static_cast<USHORT>(8 + names);
  DWORD ignored = 0;
  const bool made =
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data,
                      8 + data->data_length, nullptr, 0, &ignored, nullptr);
  CloseHandle(folder);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

// The Unix path of a Windows path, through Wine's own export.
bool UnixPathOf(const std::wstring& path, std::wstring* unix_path) {
  using Convert = char* (*)(const wchar_t*);
  const auto convert =
      reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return false;
  char* converted = convert(path.c_str());
  if (converted == nullptr) return false;
  *unix_path = platform::Widen(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return true;
}

bool MakeWineUnixLink(const std::wstring& link, const std::wstring& target) {
  std::wstring unix_link;
  std::wstring unix_target;
  if (!UnixPathOf(link, &unix_link) || !UnixPathOf(target, &unix_target)) {
    return false;
  }
  std::wstring command =
      L"/bin/ln -s \"" + unix_target + L"\" \"" + unix_link + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine's handle of a Unix process does not wait for its end: wait for the
  // link instead, which Wine lists as a reparse point.
  for (int tries = 0; tries < 500; ++tries) {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    Sleep(10);
  }
  return false;
}

}  // namespace

LinkKind MakeFolderLink(const std::string& link, const std::string& target) {
  const std::wstring wide_link = platform::Widen(link);
  const std::wstring wide_target = platform::Widen(target);
  if (MakeJunction(wide_link, wide_target)) return LinkKind::kJunction;
  if (MakeWineUnixLink(wide_link, wide_target)) return LinkKind::kWineUnixLink;
  return LinkKind::kNone;
}

}  // namespace tovrik::test
