#include <windows.h>

#include "platform/self.h"
#include "platform/wide_text_win32.h"

// argv (recorded by self.cpp) is UTF-8 under the UTF-8 code page that the
// program's manifest sets.

namespace tovrik::platform {
namespace {

// Calls `get(buffer, size)`, a Win32 function that fills a wide buffer and
// returns the length written, growing the buffer until the text fits.
// Absent when the call fails.
template <typename Get>
std::optional<std::wstring> GrowingRead(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  while (buffer.size() <= 32768 * 2) {
    const DWORD n = get(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ExecutablePath() {
  // GetModuleFileNameW returns the buffer size when it truncates.
  std::optional<std::wstring> path = GrowingRead([](wchar_t* b, DWORD size) {
    return GetModuleFileNameW(nullptr, b, size);
  });
  if (!path) return std::nullopt;
  return Narrow(*path);
}

std::string CurrentDirectory() {
  // GetCurrentDirectoryW returns the size needed when the buffer is short.
  std::optional<std::wstring> folder = GrowingRead([](wchar_t* b, DWORD size) {
    const DWORD n = GetCurrentDirectoryW(size, b);
    return n >= size ? size : n;
  });
  return folder ? Narrow(*folder) : std::string();
}

const char* OperatingSystemName() { return "Windows"; }

}  // namespace tovrik::platform
