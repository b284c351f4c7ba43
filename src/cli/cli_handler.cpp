#include "cli/cli_handler.h"

#include <exception>
#include <string>
#include <system_error>

#include "cli/info_commands.h"
#include "cli/install_commands.h"
#include "cli/interactive.h"
#include "cli/process_commands.h"
#include "cli/profile_commands.h"
#include "cli/version_commands.h"
#include "config/env_loader.h"
#include "config/profile_loader.h"
#include "platform/console.h"

namespace tovrik::CliHandler {
namespace {

using Handler = int (*)(const CliCommand&, CliConsole&);

struct Route {
  CommandType type;
  Handler handler;
};

constexpr Route kRoutes[] = {
    {CommandType::kInstall, HandleInstall},
    {CommandType::kRemove, HandleRemove},
    {CommandType::kList, HandleList},
    {CommandType::kStart, HandleStart},
    {CommandType::kStop, HandleStop},
    {CommandType::kStatus, HandleStatus},
    {CommandType::kVersion, HandleVersion},
    {CommandType::kInteractive, HandleInteractive},
    {CommandType::kListVersions, HandleListVersions},
    {CommandType::kRollback, HandleRollback},
    {CommandType::kCleanupVersions, HandleCleanupVersions},
};

Handler HandlerFor(CommandType type) {
  for (const Route& r : kRoutes) {
    if (r.type == type) return r.handler;
  }
  return HandleHelp;  // Help, None and any other value
}

// A log line that could not be written since `before` fails the command as
// its own lines do.
void ThrowIfConsoleFailedSince(const platform::ConsoleFailures& before) {
  const platform::ConsoleFailures now = platform::ConsoleWriteFailures();
  if (now.count != before.count) {
    throw std::system_error(now.last_error, std::generic_category(),
                            "write standard output");
  }
}

std::unique_ptr<ProcessProfiles>& Current() {
  static std::unique_ptr<ProcessProfiles> current;
  return current;
}

}  // namespace

int HandleCommand(const CliCommand& command, CliConsole& console) noexcept {
  try {
    try {
      const platform::ConsoleFailures before = platform::ConsoleWriteFailures();
      EnvLoader::Load();
      Current() = std::make_unique<ProcessProfiles>(
          EnvLoader::LoadProcessProfiles());
      const int code = HandlerFor(command.Type)(command, console);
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

const ProcessProfiles& CurrentProfiles() {
  static const ProcessProfiles kEmpty;
  return Current() ? *Current() : kEmpty;
}

}  // namespace tovrik::CliHandler
