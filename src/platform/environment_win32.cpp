#include <windows.h>

#include <limits>
#include <memory>
#include <mutex>

#include "platform/environment.h"
#include "platform/wide_text_win32.h"

// The process's own block is read and written with the Win32 functions;
// the C runtime's copy (getenv) does not see the changes, so nothing in
// this program reads it.

namespace tovrik::platform {
namespace {

std::mutex& EnvironmentMutex() {
  static std::mutex mu;
  return mu;
}

// The name of a "NAME=value" entry. Names of the hidden per-drive entries
// ("=C:=C:\dir") begin with "=", so the separator is looked for after it.
std::string_view NameOf(std::string_view entry) {
  const size_t eq = entry.find('=', 1);
  return eq == std::string_view::npos ? std::string_view()
                                      : entry.substr(0, eq);
}

}  // namespace

size_t ChildArgumentSpace() {
  // Windows sets no limit on a child's environment block (only each
  // variable, and the command line, have one).
  return std::numeric_limits<size_t>::max();
}

std::optional<std::string> EnvironmentEntryProblem(std::string_view name,
                                                   std::string_view value) {
  if (name.find('\0') != std::string_view::npos ||
      value.find('\0') != std::string_view::npos) {
    return "it holds a NUL character";
  }
  // The system counts UTF-16 units.
  if (Widen(name).size() + 1 + Widen(value).size() + 1 > kMaxEnvironmentEntry) {
    return "it is longer than a started program can receive (" +
           std::to_string(kMaxEnvironmentEntry) + " characters)";
  }
  return std::nullopt;
}

std::optional<std::string> GetEnv(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide_name = Widen(name);
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  std::wstring value(64, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                            static_cast<DWORD>(value.size()));
    if (n == 0) {
      // 0 is also the length of an empty value, which leaves no error.
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);  // n counts the terminating NUL when it is too small
  }
}

Status SetEnv(const std::string& name, const std::string& value) {
  Status check = CheckVariable(name, value);
  if (!check.ok()) return check;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  if (!SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str())) {
    return Status::Error(
        Win32Failure("SetEnvironmentVariable", name, GetLastError()));
  }
  return Status::Ok();
}

bool EntrySetsVariable(std::string_view entry, std::string_view name) {
  const std::string_view entry_name = NameOf(entry);
  if (entry_name.empty() || name.empty()) return false;
  const std::wstring a = Widen(entry_name);
  const std::wstring b = Widen(name);
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()),
                              /*bIgnoreCase=*/TRUE) == CSTR_EQUAL;
}

std::vector<std::string> EnvironmentSnapshot() {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  std::unique_ptr<wchar_t, BOOL (*)(LPWCH)> strings(GetEnvironmentStringsW(),
                                                    &FreeEnvironmentStringsW);
  std::vector<std::string> block;
  for (const wchar_t* e = strings.get(); e != nullptr && *e != L'\0';) {
    const std::wstring_view entry(e);
    block.push_back(Narrow(entry));
    e += entry.size() + 1;
  }
  return block;
}

void WhileEnvironmentUnchanged(const std::function<void()>& read) {
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  read();
}

}  // namespace tovrik::platform
