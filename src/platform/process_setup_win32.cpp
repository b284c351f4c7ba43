#include <windows.h>

#include <cstdlib>

#include "platform/process_setup.h"

namespace tovrik::platform {
namespace {

// What the console had before PrepareProcess; written once before any
// other thread exists, read at exit.
struct ConsoleState {
  UINT input_code_page = 0;   // 0: not changed
  UINT output_code_page = 0;  // 0: not changed
  bool output_mode_saved = false;
  DWORD output_mode = 0;
};

ConsoleState& Saved() {
  static ConsoleState state;
  return state;
}

void RestoreConsole() {
  const ConsoleState& s = Saved();
  if (s.output_mode_saved) {
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), s.output_mode);
  }
  if (s.output_code_page != 0) SetConsoleOutputCP(s.output_code_page);
  if (s.input_code_page != 0) SetConsoleCP(s.input_code_page);
}

}  // namespace

void PrepareProcess() noexcept {
  ConsoleState& s = Saved();
  // Both are 0 without a console (a service, or Wine without one).
  const UINT input = GetConsoleCP();
  const UINT output = GetConsoleOutputCP();
  if (input != 0 && input != CP_UTF8 && SetConsoleCP(CP_UTF8)) {
    s.input_code_page = input;
  }
  if (output != 0 && output != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    s.output_code_page = output;
  }
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode) &&
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    s.output_mode_saved = true;
    s.output_mode = mode;
  }
  std::atexit(RestoreConsole);
}

}  // namespace tovrik::platform
