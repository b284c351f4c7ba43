#include "cli/info_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "testing/text_lines.h"

namespace tovrik::CliHandler {
namespace {

std::vector<std::string> HelpLines() {
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(0, HandleHelp(CliCommand{}, ProcessProfiles{}, console));
  return test::Lines(out.str());
}

TEST(InfoCommandsTest, HelpTextIsExactlyTheCommandTableAndEndpoints) {
  // Given the help command, its whole output is these 42 lines, byte for
  // byte: the header, one block per command in this order, then the server
  // mode line, the examples and the endpoints.
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(0, HandleHelp(CliCommand{}, ProcessProfiles{}, console));
  EXPECT_EQ(
      "TOVRIK Desktop Process Manager\n"
      "==============================\n"
      "Usage: tovrik [command] [options]\n"
      "\n"
      "Commands:\n"
      "  install <name> <path>         Install a new process profile\n"
      "    --args=<arguments>          Optional process arguments\n"
      "    --workdir=<directory>       Optional working directory\n"
      "    --pattern=<pattern>         Optional kill pattern\n"
      "    --env=<key=val;key2=val2>   Optional environment variables\n"
      "\n"
      "  remove <name>                 Remove a process profile\n"
      "  list                          List all configured profiles\n"
      "  start <name>                  Start a process by profile name\n"
      "  stop <name>                   Stop a process by profile name\n"
      "  status                        Show status of all processes\n"
      "  list-versions <name>          List all versions of a process\n"
      "  rollback <name> <version>     Rollback to a previous version\n"
      "  cleanup-versions <name>       Clean up old versions\n"
      "    --keep=<count>              Number of versions to keep\n"
      "  interactive, i                Enter interactive mode\n"
      "  version                       Show version information\n"
      "  help                          Show this help message\n"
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
      "  GET  /api/metrics/processes        - Process metrics\n",
      out.str());
}

TEST(InfoCommandsTest, HelpTextHasItsFixedLayout) {
  std::vector<std::string> lines = HelpLines();
  ASSERT_EQ(42u, lines.size());
  EXPECT_EQ("TOVRIK Desktop Process Manager", lines[0]);
  EXPECT_EQ(std::string(30, '='), lines[1]);
  EXPECT_EQ("Usage: tovrik [command] [options]", lines[2]);
  EXPECT_EQ(
      "  tovrik install myapp /path/to/app.exe --args=\"--config prod\" "
      "--pattern=\"myapp*\"",
      lines[27]);
  EXPECT_EQ("  GET  /api/metrics/processes        - Process metrics",
            lines[41]);
  // Lines 6 to 25: the description starts at the 33rd character.
  for (size_t i = 5; i <= 24; ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    SCOPED_TRACE(l);
    ASSERT_GT(l.size(), 32u);
    EXPECT_NE(' ', l[32]);
    EXPECT_EQ(' ', l[31]);
  }
  // Lines 34 to 42: the route at the 8th character (except after DELETE)
  // and the hyphen at the 38th.
  for (size_t i = 33; i <= 41; ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE(l);
    EXPECT_EQ('-', l[37]);
    if (l.find("DELETE") == std::string::npos) {
      EXPECT_EQ('/', l[7]);
    }
  }
}

TEST(InfoCommandsTest, VersionLines) {
#ifdef _WIN32
  const std::string kPlatform = "Windows";
#else
  const std::string kPlatform = "Linux";
#endif
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(0, HandleVersion(CliCommand{}, ProcessProfiles{}, console));
  EXPECT_EQ(
      "TOVRIK Desktop Process Manager v1.0.0.0\n"
      "Platform: " +
          kPlatform +
          "\n"
          "Runtime: " +
          RuntimeVersion() +
          "\n"
          "Cross-platform process management with guardian functionality\n",
      out.str());
  EXPECT_TRUE(
      std::regex_match(RuntimeVersion(), std::regex(R"(\d+\.\d+\.\d+)")));
}

}  // namespace
}  // namespace tovrik::CliHandler
