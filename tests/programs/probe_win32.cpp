// The Windows twin of probe.cpp, with the same actions and two more:
//   self       writes the full path of its own executable
//   size=N     writes the size of the file behind handle number N, or
//              "none" when it has no such handle (to see what it inherited)
// It reads its own command line with CommandLineToArgvW and its environment
// as UTF-16, and writes UTF-8 straight to the standard handles, so that a test
// sees exactly what it received, whatever the code page.

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

void Write(DWORD which, std::string_view bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::string Utf8(std::wstring_view text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

void WriteEnvironment() {
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    if (*e != L'=') Write(STD_OUTPUT_HANDLE, Utf8(e) + "\n");
  }
  FreeEnvironmentStringsW(block);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view action = argv[i];
    const std::wstring_view value = action.substr(action.find(L'=') + 1);
    if (action.starts_with(L"out=")) {
      Write(STD_OUTPUT_HANDLE, Utf8(value) + "\n");
    } else if (action.starts_with(L"err=")) {
      Write(STD_ERROR_HANDLE, Utf8(value) + "\n");
    } else if (action == L"env") {
      WriteEnvironment();
    } else if (action.starts_with(L"flood=")) {
      const std::string chunk(1024, 'x');
      for (long left = std::wcstol(value.data(), nullptr, 10); left > 0;
           left -= 1024) {
        const size_t n = left < 1024 ? static_cast<size_t>(left) : 1024;
        Write(STD_OUTPUT_HANDLE, std::string_view(chunk).substr(0, n));
        Write(STD_ERROR_HANDLE, std::string_view(chunk).substr(0, n));
      }
    } else if (action.starts_with(L"exit=")) {
      return static_cast<int>(std::wcstol(value.data(), nullptr, 10));
    } else if (action == L"self") {
      std::wstring self(32768, L'\0');
      self.resize(GetModuleFileNameW(nullptr, self.data(),
                                     static_cast<DWORD>(self.size())));
      Write(STD_OUTPUT_HANDLE, Utf8(self) + "\n");
    } else if (action.starts_with(L"size=")) {
      // The size of the file behind the inherited handle number N.
      const auto number =
          static_cast<uintptr_t>(std::wcstoull(value.data(), nullptr, 10));
      LARGE_INTEGER size{};
      Write(STD_OUTPUT_HANDLE,
            GetFileSizeEx(reinterpret_cast<HANDLE>(number), &size)
                ? std::to_string(size.QuadPart) + "\n"
                : std::string("none\n"));
    } else if (action == L"args") {
      for (++i; i < argc; ++i) {
        Write(STD_OUTPUT_HANDLE, "[" + Utf8(argv[i]) + "]\n");
      }
    }
  }
  return 0;
}
