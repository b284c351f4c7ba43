// The one table of commands. Each row holds the words that select the
// command, its kind, its handler and its lines of the help's command list,
// so the parser (word to kind), the command run (kind to handler) and help
// (the rows in order) read the same list and cannot disagree. A handler gets
// the profile table that its command run built. Constant data: the lookups
// never fail, never throw, and are safe from any thread.

#ifndef TOVRIK_CLI_COMMAND_TABLE_H_
#define TOVRIK_CLI_COMMAND_TABLE_H_

#include <span>
#include <string_view>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik {

// Runs one command; yields its exit code (0 success, 1 failure). Its errors
// pass to the command run, which prints them.
using CommandHandler = int (*)(const CliCommand& command,
                               const ProcessProfiles& profiles,
                               CliConsole& console);

struct CommandEntry {
  std::string_view word;   // lower case
  std::string_view alias;  // a second word, lower case; empty for none
  CommandType type;
  CommandHandler handler;
  std::string_view help;  // its help lines, each ended by '\n'
};

namespace CommandTable {

// Every command, in the order of the help text.
std::span<const CommandEntry> Entries();

// The row whose word or alias is exactly `lower_word`; nullptr for none.
const CommandEntry* FindWord(std::string_view lower_word);

// The handler of `type`: help's for kHelp, kNone and any other value
// without a row.
CommandHandler HandlerFor(CommandType type);

}  // namespace CommandTable
}  // namespace tovrik

#endif  // TOVRIK_CLI_COMMAND_TABLE_H_
