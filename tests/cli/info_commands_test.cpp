/*
 * Runs the help and version handlers against string streams and checks their exit code and printed
 * text. Help is checked for line count, selected lines and column alignment, version for its
 * complete output.
 */
#include "cli/info_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "testing/run_binary.h"

namespace tovrik::CliHandler {
namespace {

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void.
std::vector<std::string> HelpLines() {
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(0, HandleHelp(CliCommand{}, console));
  return test::Lines(out.str());
}

TEST(InfoCommandsTest, HelpTextHasItsFixedLayout) {
  std::vector<std::string> lines = HelpLines();
  // Has to be fatal, since the checks below index up to lines[41] without testing the size again.
  ASSERT_EQ(42u, lines.size());
  EXPECT_EQ("TOVRIK Desktop Process Manager", lines[0]);
  EXPECT_EQ(std::string(30, '='), lines[1]);
  EXPECT_EQ("Usage: tovrik [command] [options]", lines[2]);
  EXPECT_EQ("  tovrik install myapp /path/to/app.exe --args=\"--config prod\" "
            "--pattern=\"myapp*\"",
            lines[27]);
  EXPECT_EQ("  GET  /api/metrics/processes        - Process metrics", lines[41]);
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
    // GET and its padding fill five columns before the route; the six letters of DELETE do not fit
    // there.
    if (l.find("DELETE") == std::string::npos) {
      EXPECT_EQ('/', l[7]);
    }
  }
}

TEST(InfoCommandsTest, VersionLines) {
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(0, HandleVersion(CliCommand{}, console));
  EXPECT_EQ("TOVRIK Desktop Process Manager v1.0.0.0\n"
            "Platform: Linux\n"
            "Runtime: " + RuntimeVersion() + "\n"
            "Cross-platform process management with guardian functionality\n",
            out.str());
  // The comparison above takes the version from the same function, so it would accept any text;
  // this checks its form, three numbers separated by dots.
  EXPECT_TRUE(std::regex_match(RuntimeVersion(), std::regex(R"(\d+\.\d+\.\d+)")));
}

}  // namespace
}  // namespace tovrik::CliHandler
