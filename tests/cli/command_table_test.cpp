// The command table through the command run: every command word, in any
// letter case, reaches its own command, and every kind without a row of its
// own reaches help.

#include "cli/command_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cli/cli_handler.h"
#include "testing/current_dir.h"
#include "testing/recording_log.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

constexpr std::string_view kHelpStart =
    "TOVRIK Desktop Process Manager\n==============================\n";

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() {
    dir_.Write("tovrik.env", "PROCESS_1_NAME=app\nPROCESS_1_PATH=/bin/true\n");
  }
  // Runs `command` with no input; the exit code and what it printed.
  std::pair<int, std::string> Run(const CliCommand& command) {
    std::istringstream in;
    std::ostringstream out;
    CliConsole console(in, out, /*terminal=*/false);
    const int code = CliHandler::HandleCommand(command, console);
    return {code, out.str()};
  }
  test::ScopedSettings settings_;  // each run loads the file into the table
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
  test::RecordingLog log_;  // keeps log lines out of the output
};

TEST_F(CommandTableTest, EachWordRunsItsOwnCommand) {
  // Given no arguments, each command answers with lines of its own.
  struct Case {
    std::string word;
    std::optional<int> exit_code;
    std::string_view start;  // how its output begins
  };
  const Case kCases[] = {
      {"install", 1, "Usage: tovrik install <name> <path> [--args="},
      {"Remove", 1, "Usage: tovrik remove <name>\n"},
      {"list", 0, "Configured Profiles (1"},
      {"START", 1, "Usage: tovrik start <profile-name>\n"},
      {"stop", 1, "Usage: tovrik stop <profile-name>\n"},
      {"status", 0, "Process Status (1"},
      {"list-versions", 1,
       "Error: Process name required\nUsage: tovrik list-versions "},
      {"rollback", 1, "Error: Profile name and version required\n"},
      {"Cleanup-Versions", 1,
       "Error: Process name required\nUsage: tovrik cleanup-versions "},
      {"interactive", 0, "TOVRIK Interactive Mode\n"},
      {"I", 0, "TOVRIK Interactive Mode\n"},
      {"version", 0, "TOVRIK Desktop Process Manager v"},
      {"help", 0, kHelpStart},
      {"lists", 0, kHelpStart},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    auto [code, output] = Run(CliParser::Parse({c.word}));
    if (c.exit_code) {
      EXPECT_EQ(*c.exit_code, code);
    }
    EXPECT_TRUE(output.starts_with(c.start)) << output;
  }
}

TEST_F(CommandTableTest, KindsWithoutARowRunHelp) {
  for (CommandType type : {CommandType::kNone, static_cast<CommandType>(13),
                           static_cast<CommandType>(-1)}) {
    SCOPED_TRACE(static_cast<int>(type));
    CliCommand command;
    command.Type = type;
    auto [code, output] = Run(command);
    EXPECT_EQ(0, code);
    EXPECT_TRUE(output.starts_with(kHelpStart)) << output;
  }
}

}  // namespace
}  // namespace tovrik
