/*
 * Prints the fixed help text and a short version report; neither handler looks at the command it
 * is given. The program version comes from a macro and the runtime version from the compiler's
 * predefined macros, so both are settled when the program is built. HandleHelp is also the
 * dispatcher's fallback, so a mistyped command word shows this text and yields 0, not an error.
 */
#include "cli/info_commands.h"

#include <string_view>

#include "platform/self.h"

#ifndef TOVRIK_VERSION
// Applies only when the build does not define the macro. A definition given by the build must be a
// quoted string literal, because ProgramVersion initialises a string_view from it.
#define TOVRIK_VERSION ""
#endif

namespace tovrik::CliHandler {
namespace {

// One element is one printed line, and an empty element prints a blank line. The long install
// example is two adjacent literals without a comma between them, which the language joins into one
// element. The text is independent of the parser's word table and of the option names the handlers
// look up, so a new command or option has to be added here as well.
constexpr std::string_view kHelpLines[] = {
    "TOVRIK Desktop Process Manager",
    "==============================",
    "Usage: tovrik [command] [options]",
    "",
    "Commands:",
    "  install <name> <path>         Install a new process profile",
    "    --args=<arguments>          Optional process arguments",
    "    --workdir=<directory>       Optional working directory",
    "    --pattern=<pattern>         Optional kill pattern",
    "    --env=<key=val;key2=val2>   Optional environment variables",
    "",
    "  remove <name>                 Remove a process profile",
    "  list                          List all configured profiles",
    "  start <name>                  Start a process by profile name",
    "  stop <name>                   Stop a process by profile name",
    "  status                        Show status of all processes",
    "  list-versions <name>          List all versions of a process",
    "  rollback <name> <version>     Rollback to a previous version",
    "  cleanup-versions <name>       Clean up old versions",
    "    --keep=<count>              Number of versions to keep",
    "  interactive, i                Enter interactive mode",
    "  version                       Show version information",
    "  help                          Show this help message",
    "",
    "  (no command)                  Start in server mode",
    "",
    "Examples:",
    "  tovrik install myapp /path/to/app.exe --args=\"--config prod\" "
    "--pattern=\"myapp*\"",
    "  tovrik start myapp",
    "  tovrik status",
    "  tovrik interactive",
    "",
    "Server Mode API Endpoints:",
    "  GET  /api/start/{profileName}      - Start a process",
    "  GET  /api/stop/{profileName}       - Stop a process",
    "  GET  /api/profiles                 - List all profiles",
    "  POST /api/profiles/install         - Install a new profile",
    "  DELETE /api/profiles/{profileName} - Uninstall a profile",
    "  POST /api/update/{profileName}     - Update and restart a process",
    "  GET  /api/guardian/status          - Guardian status",
    "  GET  /api/metrics/system           - System metrics",
    "  GET  /api/metrics/processes        - Process metrics",
};
// Guards against a lost comma: two lines would then merge into one element and still compile. A
// deliberate change in the number of lines must change this count too.
static_assert(std::size(kHelpLines) == 42);

// The program's version in four numbers, or "1.0.0" when it carries none.
std::string ProgramVersion() {
  std::string_view v = TOVRIK_VERSION;
  return v.empty() ? "1.0.0" : std::string(v);
}

}  // namespace

// Reports the version of the compiler that built the program; GCC 13.2.0 gives "13.2.0". Clang has
// to be tested first because it also defines __GNUC__ for compatibility, and the other order would
// print the GCC version it claims to match. A compiler that defines neither macro gives "0.0.0".
std::string RuntimeVersion() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." +
         std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
         "." + std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "0.0.0";
#endif
}

int HandleHelp(const CliCommand& /*command*/, CliConsole& console) {
  for (std::string_view line : kHelpLines) console.WriteLine(line);
  return 0;
}

int HandleVersion(const CliCommand& /*command*/, CliConsole& console) {
  console.WriteLine("TOVRIK Desktop Process Manager v" + ProgramVersion());
  console.WriteLine(std::string("Platform: ") +
                    platform::OperatingSystemName());
  console.WriteLine("Runtime: " + RuntimeVersion());
  console.WriteLine(
      "Cross-platform process management with guardian functionality");
  return 0;
}

}  // namespace tovrik::CliHandler
