/*
 * Wraps native and Win32 calls so that callers can work from open handles rather than whole paths.
 * OpenBelow turns a folder handle and one name into a new handle, and the other handle functions
 * query, list or delete through such a handle. NTSTATUS failures are translated where an error is
 * handed out, so callers see Win32 codes. The functions share no state of their own, but a folder
 * handle carries its listing position, which both listing functions restart.
 */
#include "platform/nt_file_win32.h"

#include <winternl.h>

#include <cwchar>

#include "platform/wide_text_win32.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(
    HANDLE handle, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
    PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
    FILE_INFORMATION_CLASS info_class, BOOLEAN single_entry,
    PUNICODE_STRING mask, BOOLEAN restart);

namespace tovrik::platform::nt {
namespace {

// From ntstatus.h, which clashes with <windows.h>.
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);

// The result points into `text` without copying it, so the text must outlive the call that takes
// it. Lengths are in bytes and no NUL is needed: "abc" gives 6.
UNICODE_STRING Counted(std::wstring_view text) {
  UNICODE_STRING s;
  s.Buffer = const_cast<wchar_t*>(text.data());
  s.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  s.MaximumLength = s.Length;
  return s;
}

}  // namespace

std::wstring LongPath(std::string_view utf8) {
  const std::wstring wide = Widen(utf8);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // Without a buffer the call returns the size including the NUL, and with one the length without
  // it: "C:\a" gives 5, then 4. A second result that is not smaller means the path no longer fits,
  // and the input is returned unresolved.
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  // A network path gives up its two leading backslashes: "\\srv\s" becomes "\\?\UNC\srv\s".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::optional<std::wstring> FinalPath(HANDLE file) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(
        file, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    // A length below the buffer size is a complete name; otherwise n is the size needed with the
    // NUL. The loop asks again because the name can change between two calls.
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(n);
  }
  // Tested before the shorter prefix, which matches these names too. Dropping 7 of the 8 prefix
  // characters keeps one backslash, so "\\?\UNC\srv\s" becomes "\\srv\s".
  if (name.starts_with(L"\\\\?\\UNC\\")) return L"\\" + name.substr(7);
  if (name.starts_with(L"\\\\?\\")) return name.substr(4);
  return name;
}

HANDLE OpenBelow(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
                 ULONG share, ULONG disposition, ULONG options, DWORD* error) {
  UNICODE_STRING counted = Counted(name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE,
                             parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE access, so it is added to whatever the
  // caller asks for.
  const NTSTATUS status = NtCreateFile(
      &handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
      FILE_ATTRIBUTE_NORMAL, share, disposition,
      options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
          FILE_OPEN_FOR_BACKUP_INTENT,
      nullptr, 0);
  if (!NT_SUCCESS(status)) {
    *error = RtlNtStatusToDosError(status);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

DWORD AttributesOf(HANDLE handle, DWORD* error) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info,
                                    sizeof(info))) {
    *error = GetLastError();
    return 0;
  }
  return info.FileAttributes;
}

DWORD ListedAttributes(HANDLE folder, std::wstring_view name) {
  // One entry: its name is at most 255 UTF-16 units.
  alignas(FILE_DIRECTORY_INFORMATION) unsigned char
      buffer[sizeof(FILE_DIRECTORY_INFORMATION) + 256 * sizeof(wchar_t)];
  UNICODE_STRING mask = Counted(name);
  IO_STATUS_BLOCK io{};
  // Asks for a single entry and restarts the scan, since the handle remembers where an earlier
  // listing stopped.
  const NTSTATUS status = NtQueryDirectoryFile(
      folder, nullptr, nullptr, nullptr, &io, buffer, sizeof(buffer),
      FileDirectoryInformation, TRUE, &mask, TRUE);
  // Any failure gives 0, not just an absent entry.
  if (!NT_SUCCESS(status)) return 0;
  return reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer)
      ->FileAttributes;
}

bool ListFolder(HANDLE folder, std::vector<ListedEntry>* entries,
                DWORD* error) {
  std::vector<unsigned char> buffer(64 * 1024);
  // Only the first query restarts the scan; later ones continue after the entries already
  // returned.
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io,
                             buffer.data(), static_cast<ULONG>(buffer.size()),
                             FileDirectoryInformation, FALSE, nullptr, restart);
    // This status ends the listing normally, but NT_SUCCESS is false for it, so it has to be
    // tested first.
    if (status == kNoMoreFiles) return true;
    if (!NT_SUCCESS(status)) {
      *error = RtlNtStatusToDosError(status);
      // Entries from earlier rounds stay in *entries.
      return false;
    }
    for (size_t at = 0;;) {
      const auto* info =
          reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(&buffer[at]);
      // FileName has no NUL and its length is in bytes: 10 bytes are 5 units.
      const std::wstring_view name(info->FileName,
                                   info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries->push_back({std::wstring(name), info->FileAttributes});
      }
      // Offsets count from the current entry, and 0 marks the last one in the buffer.
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

DWORD MarkDeleted(HANDLE handle) {
  FILE_DISPOSITION_INFO doomed{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &doomed,
                                 sizeof(doomed))) {
    return 0;
  }
  // Saved before AttributesOf, whose own calls can overwrite the last error.
  const DWORD error = GetLastError();
  DWORD ignored = 0;
  const DWORD attributes = AttributesOf(handle, &ignored);
  // If the attributes could not be read they are 0, so the first error is returned here as well.
  if (error != ERROR_ACCESS_DENIED ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return error;
  }
  // The time fields stay 0, which leaves the file's times unchanged.
  FILE_BASIC_INFO basic{};
  // 0 would mean "unchanged".
  const DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic,
                                  sizeof(basic)) ||
      !SetFileInformationByHandle(handle, FileDispositionInfo, &doomed,
                                  sizeof(doomed))) {
    return GetLastError();
  }
  return 0;
}

}  // namespace tovrik::platform::nt
