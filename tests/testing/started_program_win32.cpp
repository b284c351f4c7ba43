#include "testing/started_program_win32.h"

#include <windows.h>

#include "platform/self.h"
#include "platform/wide_text_win32.h"

namespace tovrik::test {

StartedProgram::StartedProgram(const std::string& command_line) {
  std::wstring line = platform::Widen(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return;
  }
  CloseHandle(info.hThread);
  process_ = reinterpret_cast<intptr_t>(info.hProcess);
  id_ = info.dwProcessId;
}

StartedProgram::~StartedProgram() {
  if (process_ == 0) return;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
  }
  CloseHandle(process);
}

int StartedProgram::Wait(uint32_t ms) {
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (process_ == 0 || WaitForSingleObject(process, ms) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return -1;
  return static_cast<int>(code);
}

std::string CmdLine(const std::string& command) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return "\"" + platform::Narrow(std::wstring_view(folder, n)) +
         "\\cmd.exe\" /c " + command;
}

std::string SelfLine(const std::string& test) {
  return "\"" + platform::ExecutablePath().value_or("") +
         "\" --gtest_filter=" + test;
}

uint32_t EndedProcessId() {
  uint32_t id = 0;
  {
    StartedProgram ended(CmdLine("exit 0"));
    (void)ended.Wait(10000);
    id = ended.id();
  }
  return id;
}

}  // namespace tovrik::test
