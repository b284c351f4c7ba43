// Entry point: any argument selects command mode, none selects server mode.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_handler.h"
#include "cli/cli_parser.h"
#include "platform/console.h"
#include "platform/process_setup.h"
#include "platform/self.h"
#include "server/server_host.h"

int main(int argc, char** argv) {
  tovrik::platform::SetCommandLine(argc, argv);
  tovrik::platform::PrepareProcess();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  tovrik::CliCommand command = tovrik::CliParser::Parse(arguments);
  if (command.Type != tovrik::CommandType::kNone) {
    const int code = tovrik::CliHandler::HandleCommand(command);
    // Output still held by stdio must reach its file before the exit code
    // is known; a last flush that fails fails the command.
    return tovrik::platform::WriteToConsole(stdout, {}) == 0 ? code : 1;
  }
  const tovrik::server::ServerOutcome outcome = tovrik::server::RunServer();
  if (outcome.work_abandoned) {
    // Abandoned work still runs on other threads: ending the process
    // normally would destroy what they use under them.
    std::fflush(stdout);
    std::_Exit(outcome.exit_code);
  }
  return outcome.exit_code;
}
