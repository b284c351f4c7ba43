// Entry point: any argument selects command mode, none selects server mode.

#include <string>
#include <vector>

#include "cli/cli_handler.h"
#include "cli/cli_parser.h"
#include "platform/broken_pipe.h"
#include "platform/self.h"
#include "server/server_host.h"

int main(int argc, char** argv) {
  tovrik::platform::SetCommandLine(argc, argv);
  tovrik::platform::IgnoreBrokenPipe();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  tovrik::CliCommand command = tovrik::CliParser::Parse(arguments);
  if (command.Type != tovrik::CommandType::kNone) {
    return tovrik::CliHandler::HandleCommand(command);
  }
  return tovrik::server::RunServer();
}
