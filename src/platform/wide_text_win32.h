// Text at the Win32 boundary: UTF-8 (the program's own text everywhere)
// to and from UTF-16 (what the wide Win32 functions take), paths built from
// UTF-8 text, and the text of a system error code. Internal to
// platform/*_win32.cpp; keeps <windows.h> out of its users. Pure apart from
// the error-message lookup; thread-safe; throws only std::bad_alloc.

#ifndef TOVRIK_PLATFORM_WIDE_TEXT_WIN32_H_
#define TOVRIK_PLATFORM_WIDE_TEXT_WIN32_H_

#include <string>
#include <string_view>

#include "platform/path_text.h"  // IWYU pragma: export

namespace tovrik::platform {

// UTF-16 of `utf8`; a malformed sequence becomes U+FFFD. NUL characters
// are kept.
std::wstring Widen(std::string_view utf8);

// UTF-8 of `utf16`; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The system's message for a Win32 error code (GetLastError), without its
// line end; "system error <code>" when the system has none.
std::string Win32ErrorText(unsigned long code);

// The message for `code` from the message table of the loaded module
// `module` (L"winhttp.dll", say), else the system's, without its line end;
// empty when neither has one.
std::string Win32MessageText(unsigned long code, const wchar_t* module);

// "<op> <path>: <message of code>".
inline std::string Win32Failure(const char* op, const std::string& path,
                                unsigned long code) {
  return std::string(op) + " " + path + ": " + Win32ErrorText(code);
}

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_WIDE_TEXT_WIN32_H_
