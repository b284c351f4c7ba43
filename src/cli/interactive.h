// Interactive mode: a prompt ("tovrik> ") at which commands are typed one
// after another, each split into words, parsed and run through
// CliHandler::HandleCommand as if given on the command line, until exit,
// quit or the end of input. The word splitter is a pure function. Errors of
// the console pass to the command run that started the prompt. Runs on one
// thread.

#ifndef TOVRIK_CLI_INTERACTIVE_H_
#define TOVRIK_CLI_INTERACTIVE_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

// Runs the prompt on `console` until the user leaves it; yields 0. Each
// typed command builds its own profile table, so `profiles` is not read.
int HandleInteractive(const CliCommand& command,
                      const ProcessProfiles& profiles, CliConsole& console);

// The words of one typed line: separated by spaces outside double quotes,
// a quote not preceded by a backslash toggles quoting and is dropped, and
// backslash-quote inside a word becomes a quote.
std::vector<std::string> ParseInteractiveCommand(std::string_view line);

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_INTERACTIVE_H_
