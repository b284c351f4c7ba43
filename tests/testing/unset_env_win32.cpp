// The Windows form: the Win32 block, which is the one the platform layer
// reads (the C runtime's copy is never consulted).

#include <windows.h>

#include "platform/environment.h"
#include "platform/wide_text_win32.h"
#include "testing/unset_env.h"

namespace tovrik::test {

bool UnsetEnv(const std::string& name) {
  const std::wstring wide = platform::Widen(name);
  bool unset = false;
  platform::WhileEnvironmentUnchanged([&] {
    unset = SetEnvironmentVariableW(wide.c_str(), nullptr) ||
            GetLastError() == ERROR_ENVVAR_NOT_FOUND;
  });
  return unset;
}

}  // namespace tovrik::test
