#include <windows.h>

#include <atomic>

#include "platform/console_stop.h"

namespace tovrik::platform {
namespace {

std::atomic<void (*)()> stop_function{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  void (*stop)() = stop_function.load();
  if (stop == nullptr) return FALSE;
  switch (event) {
    case CTRL_BREAK_EVENT:
      stop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop();
      // Returning would end the process now, in the middle of the stop;
      // the process ends when the stop is done and main returns.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;  // Ctrl+C: the C runtime's SIGINT
  }
}

}  // namespace

void CallOnConsoleStop(void (*stop)()) noexcept {
  stop_function.store(stop);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace tovrik::platform
