#include "platform/wide_text_win32.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tovrik::platform {
namespace {

// Inputs longer than an int can count go in pieces; a piece ends before a
// UTF-8 continuation byte or a trailing high surrogate never splits.
constexpr size_t kPiece = INT_MAX / 4;

size_t Utf8PieceEnd(std::string_view s, size_t start) {
  size_t end = std::min(s.size(), start + kPiece);
  while (end > start && end < s.size() &&
         (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) {
    --end;
  }
  return end;
}

size_t Utf16PieceEnd(std::wstring_view s, size_t start) {
  size_t end = std::min(s.size(), start + kPiece);
  if (end < s.size() && s[end - 1] >= 0xD800 && s[end - 1] <= 0xDBFF) --end;
  return end;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  for (size_t start = 0; start < utf8.size();) {
    const size_t end = Utf8PieceEnd(utf8, start);
    const int in = static_cast<int>(end - start);
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data() + start, in, nullptr, 0);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data() + start, in, out.data() + at,
                        n);
    start = end;
  }
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  std::string out;
  for (size_t start = 0; start < utf16.size();) {
    const size_t end = Utf16PieceEnd(utf16, start);
    const int in = static_cast<int>(end - start);
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data() + start, in,
                                      nullptr, 0, nullptr, nullptr);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data() + start, in, out.data() + at,
                        n, nullptr, nullptr);
    start = end;
  }
  return out;
}

std::string Win32MessageText(unsigned long code, const wchar_t* module) {
  const HMODULE source = module == nullptr ? nullptr : GetModuleHandleW(module);
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS |
          (source == nullptr ? 0 : FORMAT_MESSAGE_FROM_HMODULE),
      source, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, HLOCAL (*)(HLOCAL)> owned(buffer, &LocalFree);
  std::wstring_view text(buffer, buffer == nullptr ? 0 : n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return Narrow(text);
}

std::string Win32ErrorText(unsigned long code) {
  std::string text = Win32MessageText(code, nullptr);
  if (text.empty()) return "system error " + std::to_string(code);
  return text;
}

std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(Widen(utf8));
}

std::string TextOf(const std::filesystem::path& path) {
  return Narrow(path.native());
}

}  // namespace tovrik::platform
