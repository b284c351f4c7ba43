// CliHandler runs one parsed command and yields the process exit code: it
// reloads the environment file, builds the command's own profile table from
// it, and hands both to the command's handler from the command table. The
// table lasts for that command only; interactive mode runs each typed line
// through here, so every line sees the file as it is then. Every error of a
// command ends here as the line "Error executing command: <message>" and
// exit code 1, so HandleCommand never throws; a console that fails, for the
// command's lines or its log lines, is such an error. The Handle* operations
// of the single commands let their errors pass to HandleCommand. Runs on one
// thread.

#ifndef TOVRIK_CLI_CLI_HANDLER_H_
#define TOVRIK_CLI_CLI_HANDLER_H_

#include "cli/cli_console.h"
#include "cli/cli_parser.h"

namespace tovrik::CliHandler {

// Runs `command` against `console`; 0 on success, 1 on failure.
int HandleCommand(const CliCommand& command,
                  CliConsole& console = CliConsole::Standard()) noexcept;

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_CLI_HANDLER_H_
