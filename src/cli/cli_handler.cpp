#include "cli/cli_handler.h"

#include <exception>
#include <string>
#include <system_error>

#include "cli/command_table.h"
#include "config/env_loader.h"
#include "config/profile_loader.h"
#include "platform/console.h"

namespace tovrik::CliHandler {
namespace {

// A log line that could not be written since `before` fails the command as
// its own lines do.
void ThrowIfConsoleFailedSince(const platform::ConsoleFailures& before) {
  const platform::ConsoleFailures now = platform::ConsoleWriteFailures();
  if (now.count != before.count) {
    throw std::system_error(now.last_error, std::generic_category(),
                            "write standard output");
  }
}

}  // namespace

int HandleCommand(const CliCommand& command, CliConsole& console) noexcept {
  try {
    try {
      const platform::ConsoleFailures before = platform::ConsoleWriteFailures();
      EnvLoader::Load();
      const ProcessProfiles profiles = EnvLoader::LoadProcessProfiles();
      const int code =
          CommandTable::HandlerFor(command.Type)(command, profiles, console);
      ThrowIfConsoleFailedSince(before);
      return code;
    } catch (const std::exception& e) {
      console.WriteLine(std::string("Error executing command: ") + e.what());
      return 1;
    }
  } catch (...) {
    return 1;  // the console itself failed
  }
}

}  // namespace tovrik::CliHandler
