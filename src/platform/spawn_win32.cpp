#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/child_start_win32.h"
#include "platform/process_table_win32.h"
#include "platform/spawn.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

// The program as the first word of a command line. A path holds no
// double quote, so quoting it whole is always read back the same.
std::wstring CommandLineOf(const std::string& program,
                           const std::string& argument_text) {
  std::wstring line = L"\"" + Widen(program) + L"\"";
  if (!argument_text.empty()) line += L" " + Widen(argument_text);
  return line;
}

// The standard handles of the manager that are usable, each once, made
// inheritable so that the child may share them.
std::vector<void*> SharedStandardHandles() {
  std::vector<void*> handles;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) continue;
    if (std::find(handles.begin(), handles.end(), h) != handles.end()) continue;
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      continue;
    }
    handles.push_back(h);
  }
  return handles;
}

// `path` made absolute, with backslashes only: cmd.exe misreads its own
// first command-line word when that holds forward slashes (seen under
// Wine), and CreateProcessW wants the working folder as a full path.
std::string NativeAbsolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(PathOf(path), ec);
  return ec ? path : TextOf(absolute.make_preferred());
}

}  // namespace

Result<int32_t> SpawnDetached(const SpawnRequest& request) noexcept {
  try {
    const std::string program = NativeAbsolute(request.program);
    const std::string folder = request.working_directory.empty()
                                   ? std::string(".")
                                   : request.working_directory;
    auto fail = [&](DWORD code) -> Result<int32_t> {
      return Status::Error("start '" + program + "' in '" + folder +
                           "': " + Win32ErrorText(code));
    };
    std::wstring command_line = CommandLineOf(program, request.argument_text);
    std::wstring environment = EnvironmentBlock(request.environment);
    const std::wstring wide_program = Widen(program);
    const std::wstring wide_folder =
        Widen(NativeAbsolute(request.working_directory));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    InheritList inherit;
    std::vector<void*> shared = SharedStandardHandles();
    const bool inherits = !shared.empty();
    if (inherits) {
      unsigned long code = 0;
      if (!inherit.Build(std::move(shared), &code)) return fail(code);
      startup.lpAttributeList =
          static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(inherit.list());
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(wide_program.c_str(), command_line.data(), nullptr,
                        nullptr, inherits ? TRUE : FALSE, flags,
                        environment.data(),
                        wide_folder.empty() ? nullptr : wide_folder.c_str(),
                        &startup.StartupInfo, &child)) {
      return fail(GetLastError());
    }
    // The manager keeps no hold on the child: a process ends whole once it
    // exits and its last handle is closed, so nothing needs reaping.
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int32_t>(child.dwProcessId);
  } catch (const std::exception& e) {
    return Status::Error(std::string("start program: ") + e.what());
  }
}

Result<std::string> ReadProcessName(int32_t pid) noexcept {
  try {
    const std::string what = "process " + std::to_string(pid);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       static_cast<DWORD>(pid));
    if (process == nullptr) {
      return Status::Error(Win32Failure("open", what, GetLastError()));
    }
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    const bool read =
        QueryFullProcessImageNameW(process, 0, image.data(), &size) != 0;
    const DWORD code = GetLastError();
    CloseHandle(process);
    if (!read) {
      return Status::Error(Win32Failure("read image name of", what, code));
    }
    image.resize(size);
    return ProcessNameOfImage(std::filesystem::path(image).filename().native());
  } catch (const std::exception& e) {
    return Status::Error(std::string("read process name: ") + e.what());
  }
}

}  // namespace tovrik::platform
