#include "cli/command_table.h"

#include "cli/info_commands.h"
#include "cli/install_commands.h"
#include "cli/interactive.h"
#include "cli/process_commands.h"
#include "cli/profile_commands.h"
#include "cli/version_commands.h"

namespace tovrik::CommandTable {
namespace {

// The help lines keep a fixed layout: descriptions begin at the 33rd
// character, option lines are indented by four spaces.
constexpr CommandEntry kCommands[] = {
    {"install", "", CommandType::kInstall, CliHandler::HandleInstall,
     "  install <name> <path>         Install a new process profile\n"
     "    --args=<arguments>          Optional process arguments\n"
     "    --workdir=<directory>       Optional working directory\n"
     "    --pattern=<pattern>         Optional kill pattern\n"
     "    --env=<key=val;key2=val2>   Optional environment variables\n"
     "\n"},
    {"remove", "", CommandType::kRemove, CliHandler::HandleRemove,
     "  remove <name>                 Remove a process profile\n"},
    {"list", "", CommandType::kList, CliHandler::HandleList,
     "  list                          List all configured profiles\n"},
    {"start", "", CommandType::kStart, CliHandler::HandleStart,
     "  start <name>                  Start a process by profile name\n"},
    {"stop", "", CommandType::kStop, CliHandler::HandleStop,
     "  stop <name>                   Stop a process by profile name\n"},
    {"status", "", CommandType::kStatus, CliHandler::HandleStatus,
     "  status                        Show status of all processes\n"},
    {"list-versions", "", CommandType::kListVersions,
     CliHandler::HandleListVersions,
     "  list-versions <name>          List all versions of a process\n"},
    {"rollback", "", CommandType::kRollback, CliHandler::HandleRollback,
     "  rollback <name> <version>     Rollback to a previous version\n"},
    {"cleanup-versions", "", CommandType::kCleanupVersions,
     CliHandler::HandleCleanupVersions,
     "  cleanup-versions <name>       Clean up old versions\n"
     "    --keep=<count>              Number of versions to keep\n"},
    {"interactive", "i", CommandType::kInteractive,
     CliHandler::HandleInteractive,
     "  interactive, i                Enter interactive mode\n"},
    {"version", "", CommandType::kVersion, CliHandler::HandleVersion,
     "  version                       Show version information\n"},
    {"help", "", CommandType::kHelp, CliHandler::HandleHelp,
     "  help                          Show this help message\n"},
};

}  // namespace

std::span<const CommandEntry> Entries() { return kCommands; }

const CommandEntry* FindWord(std::string_view lower_word) {
  for (const CommandEntry& entry : kCommands) {
    // An empty word is no command, though most rows have an empty alias.
    if (lower_word == entry.word ||
        (!entry.alias.empty() && lower_word == entry.alias)) {
      return &entry;
    }
  }
  return nullptr;
}

CommandHandler HandlerFor(CommandType type) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.type == type) return entry.handler;
  }
  return CliHandler::HandleHelp;
}

}  // namespace tovrik::CommandTable
