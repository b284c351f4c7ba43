#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/atomic_write.h"
#include "platform/nt_file_win32.h"
#include "platform/temp_sibling.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

// Other handles may read, write, rename and delete the file meanwhile: the
// lock holder and readers keep it open while it is replaced.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileRenameInfoEx, which mingw's headers declare only for a Windows
// version number form that _WIN32_WINNT never takes.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// How long a rename waits for others to close the old file: 2 s.
constexpr int kRenameAttempts = 200;
constexpr DWORD kRenamePauseMs = 10;

// The attributes of an old file that its replacement takes.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file that a write of `path` replaces: the final target of a link.
Result<std::string> ResolveTarget(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const HANDLE file =
      CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("resolve", path, GetLastError()));
  }
  std::optional<std::wstring> final_path = nt::FinalPath(file);
  const DWORD code = GetLastError();
  CloseHandle(file);
  if (!final_path) return Status::Error(Win32Failure("resolve", path, code));
  return Narrow(*final_path);
}

// Whether the process `pid` is known to have ended. One that cannot be
// opened for another reason than its absence (another user's) still runs.
bool HasEnded(DWORD pid) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD exit_code = 0;
  const bool ended =
      GetExitCodeProcess(process, &exit_code) != 0 && exit_code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

// Removes the new files beside `target` that writers ended mid-rewrite
// left. A file of a process that still runs (or of this one) may be in use
// and stays; so does one of a reused process id, at worst until that ends.
void RemoveStaleSiblings(const fs::path& target) {
  const std::string prefix = TempSiblingPrefix(TextOf(target.filename()));
  const fs::path folder = target.parent_path();
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW((folder / PathOf(prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::optional<uint32_t> owner =
        TempSiblingOwner(Narrow(found.cFileName), prefix);
    if (!owner || *owner == GetCurrentProcessId() || !HasEnded(*owner)) {
      continue;
    }
    (void)DeleteFileW((folder / found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A new file beside `target` that no other writer uses, opened for
// writing, with its path in `*temp_path`; fails with `*code` set when none
// can be made.
Result<HANDLE> CreateSibling(const fs::path& target, fs::path* temp_path,
                             DWORD* code) {
  static std::atomic<unsigned> counter{0};
  const std::string base = TempSiblingPrefix(TextOf(target.filename())) +
                           std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp_path = target.parent_path() /
                 PathOf(base + std::to_string(counter.fetch_add(1)));
    const HANDLE file =
        CreateFileW(temp_path->c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    *code = GetLastError();
    // A file of a live writer of our old process id.
    if (*code != ERROR_FILE_EXISTS && *code != ERROR_ALREADY_EXISTS) break;
  }
  return Status::Error(Win32Failure("create", TextOf(*temp_path), *code));
}

Status WriteAll(HANDLE file, std::string_view content,
                const std::string& path) {
  while (!content.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr)) {
      return Status::Error(Win32Failure("write", path, GetLastError()));
    }
    content.remove_prefix(written);
  }
  return Status::Ok();
}

Status Flush(HANDLE file, const std::string& path) {
  if (FlushFileBuffers(file)) return Status::Ok();
  return Status::Error(Win32Failure("flush", path, GetLastError()));
}

// Sets the end of the open file at `size` bytes.
bool CutAt(HANDLE file, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Writes `content` over the whole of the open file, cutting off what is
// left of the old content. Room for a longer content is taken first, so
// that a full disk fails while the old content is whole.
Status WriteOver(HANDLE file, std::string_view content,
                 const std::string& path) {
  LARGE_INTEGER old_size;
  if (!GetFileSizeEx(file, &old_size)) {
    return Status::Error(Win32Failure("stat", path, GetLastError()));
  }
  if (content.size() > static_cast<uint64_t>(old_size.QuadPart) &&
      !CutAt(file, content.size())) {
    Status failed =
        Status::Error(Win32Failure("allocate", path, GetLastError()));
    (void)CutAt(file, static_cast<uint64_t>(old_size.QuadPart));
    return failed;
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    return Status::Error(Win32Failure("seek", path, GetLastError()));
  }
  if (Status written = WriteAll(file, content, path); !written.ok()) {
    return written;
  }
  if (!CutAt(file, content.size())) {
    return Status::Error(Win32Failure("truncate", path, GetLastError()));
  }
  return Status::Ok();
}

// Rewrites `target` over its own content, for a folder where no new file
// can be made: attributes and security stay as they are, but a crash in
// the middle leaves the file torn.
Status RewriteInPlace(const std::string& target, std::string_view content) {
  const HANDLE file = CreateFileW(
      Widen(target).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::Error(Win32Failure("open", target, GetLastError()));
  }
  Status written = WriteOver(file, content, target);
  if (written.ok()) written = Flush(file, target);
  CloseHandle(file);
  return written;
}

// Whether `target` exists; fails with "access <target>: ..." when it does
// but may not be written (read-only, or denied), so that it stays as it is.
// The read-only attribute is checked by itself, as it binds every user
// while an open for writing may pass it (Wine's, run as root).
Result<bool> CheckWritable(const std::string& target) {
  const DWORD attributes = GetFileAttributesW(Widen(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Status::Error(Win32Failure("access", target, ERROR_ACCESS_DENIED));
  }
  const HANDLE file =
      CreateFileW(Widen(target).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return false;  // the new file's creation says what is missing
  }
  return Status::Error(Win32Failure("access", target, code));
}

// Gives the new file the old one's attributes and access list (the DACL
// and whether it inherits), as a rename leaves the new file with the
// folder's. A read-only file was refused before.
Status CopyAttributes(HANDLE temp, const std::string& target,
                      const std::string& temp_text) {
  const DWORD attributes = GetFileAttributesW(Widen(target).c_str());
  FILE_BASIC_INFO basic{};
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    basic.FileAttributes = attributes & kKeptAttributes;
  }
  if (basic.FileAttributes != 0 &&
      !SetFileInformationByHandle(temp, FileBasicInfo, &basic, sizeof(basic))) {
    return Status::Error(Win32Failure("chmod", temp_text, GetLastError()));
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Widen(target).c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return Status::Ok();  // nothing to copy that can be read
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool is_protected =
      GetSecurityDescriptorControl(descriptor, &control, &revision) &&
      (control & SE_DACL_PROTECTED) != 0;
  const DWORD code = SetSecurityInfo(
      temp, SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION |
          (is_protected ? PROTECTED_DACL_SECURITY_INFORMATION
                        : UNPROTECTED_DACL_SECURITY_INFORMATION),
      nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  if (code != ERROR_SUCCESS) {
    return Status::Error(Win32Failure("chmod", temp_text, code));
  }
  return Status::Ok();
}

// Renames the open new file `temp` over `target` in one step, so that the
// name always means the old file or the new one. With POSIX semantics
// (Windows 10 1607 and later, NTFS) the rename succeeds while readers keep
// the old file open; elsewhere (FAT, Wine) MoveFileExW is refused while any
// handle is open on the old file, so it is retried for a while, as readers
// hold the file only for a moment. ReplaceFileW, which does succeed over an
// open file, is not used: it moves the old file away before it moves the
// new one in, and a reader or a locker in between finds no file.
Status RenameOver(HANDLE temp, const fs::path& temp_path,
                  const std::string& target) {
  const std::wstring wide = Widen(target);
  std::string buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(wchar_t),
                     '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags =
      FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  std::copy(wide.begin(), wide.end(), rename->FileName);
  if (SetFileInformationByHandle(temp, kFileRenameInfoEx, rename,
                                 static_cast<DWORD>(buffer.size()))) {
    return Status::Ok();
  }
  CloseHandle(temp);
  DWORD code = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRenamePauseMs);
    if (MoveFileExW(temp_path.c_str(), wide.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    }
    code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
  }
  return Status::Error(Win32Failure("rename", target, code));
}

// Writes `content` to a new file beside `target` and puts it in its place.
Status Replace(const std::string& target, std::string_view content) {
  Result<bool> replacing = CheckWritable(target);
  if (!replacing.ok()) return replacing.status();
  const fs::path target_path = PathOf(target);
  RemoveStaleSiblings(target_path);
  fs::path temp;
  DWORD create_code = 0;
  Result<HANDLE> created = CreateSibling(target_path, &temp, &create_code);
  if (!created.ok()) {
    // A folder that may not be written holding a file that may.
    if (*replacing && create_code == ERROR_ACCESS_DENIED) {
      return RewriteInPlace(target, content);
    }
    return created.status();
  }
  const std::string temp_text = TextOf(temp);
  HANDLE file = *created;
  Status written =
      *replacing ? CopyAttributes(file, target, temp_text) : Status::Ok();
  if (written.ok()) written = WriteAll(file, content, temp_text);
  if (written.ok()) written = Flush(file, temp_text);
  if (written.ok()) {
    written = RenameOver(file, temp, target);  // closes `file` on its way
    file = INVALID_HANDLE_VALUE;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!written.ok()) (void)DeleteFileW(temp.c_str());
  return written;
}

}  // namespace

Status WriteFileAtomically(const std::string& path,
                           std::string_view content) noexcept {
  try {
    Result<std::string> target = ResolveTarget(path);
    if (!target.ok()) return target.status();
    return Replace(*target, content);
  } catch (const std::exception& e) {  // out of memory forming a path
    return Status::Error(std::string("write ") + path + ": " + e.what());
  }
}

}  // namespace tovrik::platform
