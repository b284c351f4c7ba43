#include "cli/info_commands.h"

#include <string_view>

#include "cli/command_table.h"
#include "platform/self.h"

#ifndef TOVRIK_VERSION
// Applies only when the build does not define the macro. A definition given by the build must be a
// quoted string literal, because ProgramVersion initialises a string_view from it.
#define TOVRIK_VERSION ""
#endif

namespace tovrik::CliHandler {
namespace {

// The help lines above and below the command table's own.
constexpr std::string_view kHelpHead =
    "TOVRIK Desktop Process Manager\n"
    "==============================\n"
    "Usage: tovrik [command] [options]\n"
    "\n"
    "Commands:\n";
constexpr std::string_view kHelpTail =
    "\n"
    "  (no command)                  Start in server mode\n"
    "\n"
    "Examples:\n"
    "  tovrik install myapp /path/to/app.exe --args=\"--config prod\" "
    "--pattern=\"myapp*\"\n"
    "  tovrik start myapp\n"
    "  tovrik status\n"
    "  tovrik interactive\n"
    "\n"
    "Server Mode API Endpoints:\n"
    "  GET  /api/start/{profileName}      - Start a process\n"
    "  GET  /api/stop/{profileName}       - Stop a process\n"
    "  GET  /api/profiles                 - List all profiles\n"
    "  POST /api/profiles/install         - Install a new profile\n"
    "  DELETE /api/profiles/{profileName} - Uninstall a profile\n"
    "  POST /api/update/{profileName}     - Update and restart a process\n"
    "  GET  /api/guardian/status          - Guardian status\n"
    "  GET  /api/metrics/system           - System metrics\n"
    "  GET  /api/metrics/processes        - Process metrics\n";

// Writes each '\n'-ended line of `lines` as a line of its own.
void WriteLines(std::string_view lines, CliConsole& console) {
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    console.WriteLine(lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

// The program's version in four numbers, or "1.0.0" when it carries none.
std::string ProgramVersion() {
  std::string_view v = TOVRIK_VERSION;
  return v.empty() ? "1.0.0" : std::string(v);
}

}  // namespace

std::string RuntimeVersion() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." +
         std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "0.0.0";
#endif
}

int HandleHelp(const CliCommand& /*command*/,
               const ProcessProfiles& /*profiles*/, CliConsole& console) {
  WriteLines(kHelpHead, console);
  for (const CommandEntry& entry : CommandTable::Entries()) {
    WriteLines(entry.help, console);
  }
  WriteLines(kHelpTail, console);
  return 0;
}

int HandleVersion(const CliCommand& /*command*/,
                  const ProcessProfiles& /*profiles*/, CliConsole& console) {
  console.WriteLine("TOVRIK Desktop Process Manager v" + ProgramVersion());
  console.WriteLine(std::string("Platform: ") +
                    platform::OperatingSystemName());
  console.WriteLine("Runtime: " + RuntimeVersion());
  console.WriteLine(
      "Cross-platform process management with guardian functionality");
  return 0;
}

}  // namespace tovrik::CliHandler
