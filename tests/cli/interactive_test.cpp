// Interactive mode in-process, over string streams: the word splitter as a
// table, and whole prompt sessions (banner, blank and quote-only lines,
// leave words, clear, nested refusal, failing commands, end of input, an
// install seen by the next command).

#include "cli/interactive.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "cli/cli_handler.h"
#include "platform/console.h"
#include "testing/current_dir.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik::CliHandler {
namespace {

using ::testing::HasSubstr;
using Words = std::vector<std::string>;

TEST(ParseInteractiveCommandTest, SplitsWordsCharacterByCharacter) {
  struct Case {
    std::string line;
    Words want;
  };
  const Case kCases[] = {
      {"start myapp", {"start", "myapp"}},
      {"start \"my app\"", {"start", "my app"}},
      {"a\\\"b", {"a\"b"}},      // backslash-quote stays a quote
      {"a\"b c\"d", {"ab cd"}},  // quotes open and close inside
      {"start \" \" myapp", {"start", " myapp"}},  // blank word carried on
      {"a\tb", {"a\tb"}},                          // a tab separates nothing
      {"\"\"", {}},
      {"\"\"  \"\" ", {}},
      {"", {}},
      {"a   b", {"a", "b"}},
      {"\"a", {"a"}},  // quote as first character
      {"say \"never closed  x", {"say", "never closed  x"}},
      {"a\\\\\"b c\"", {"a\\\"b", "c"}},  // quote after a backslash
      {"x \\\"y z\\\"", {"x", "\"y", "z\""}},
      {"\\\"", {"\""}},
      {"a\"\"b", {"ab"}},
      {"\"\" start", {"start"}},
      {"\t start", {"\tstart"}},  // a lone tab is blank: carried on
      {"back\\slash", {"back\\slash"}},
      {"ü \"ß x\"", {"ü", "ß x"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "line=[" << c.line << "]");
    EXPECT_EQ(c.want, ParseInteractiveCommand(c.line));
  }
}

constexpr std::string_view kBanner =
    "TOVRIK Interactive Mode\n"
    "=======================\n"
    "Type 'help' for available commands, 'exit' to quit\n"
    "\n";

class InteractiveTest : public ::testing::Test {
 protected:
  // Runs "interactive" as a command with `input` typed at the prompt.
  std::string Session(const std::string& input, bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    CliConsole console(in, out, terminal);
    EXPECT_EQ(0, HandleCommand(CliParser::Parse({"interactive"}), console));
    return out.str();
  }
  test::ScopedSettings settings_;
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(InteractiveTest, PromptSkipsBlanksRefusesNestingAndReportsFailures) {
  EXPECT_EQ(std::string(kBanner) +
                "tovrik> "  // empty line
                "tovrik> "  // blanks
                "tovrik> "  // two quotes: no words
                "tovrik> "  // clear (not a terminal)
                "tovrik> Cannot start interactive mode from within "
                "interactive mode.\n"
                "tovrik> ❌ Profile 'ghost' not found\n"
                "Command failed with exit code: 1\n"
                "\n"
                "tovrik> Goodbye!\n",
            Session("\n   \n\"\"\nclear\n I \nremove ghost\n  Quit \nlist\n"));
}

TEST_F(InteractiveTest, LeaveWordsInAnyCaseAndEndOfInput) {
  for (const char* input : {"EXIT\n", " exit\t\n", "qUIT", ""}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(std::string(kBanner) + "tovrik> Goodbye!\n", Session(input));
  }
}

#ifndef _WIN32  // a descriptor opened on a folder
TEST_F(InteractiveTest, InputThatCannotBeReadIsAnErrorNotTheEnd) {
  // Given standard input opened on a folder, the prompt's read fails: the
  // command run reports it and yields 1 instead of leaving with Goodbye!.
  const int folder = ::open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  platform::ConsoleInputBuf buffer(folder);
  std::istream in(&buffer);
  std::ostringstream out;
  CliConsole console(in, out, false);
  EXPECT_EQ(1, HandleCommand(CliParser::Parse({"interactive"}), console));
  ::close(folder);
  EXPECT_EQ(std::string(kBanner) +
                "tovrik> Error executing command: read standard input: Is a "
                "directory\n",
            out.str());
}
#endif  // _WIN32

TEST_F(InteractiveTest, ClearOnATerminalClearsTheScreen) {
  EXPECT_EQ(std::string(kBanner) + "tovrik> " +
                std::string(platform::ClearScreenSequence()) +
                "tovrik> Goodbye!\n",
            Session("CLS\n", /*terminal=*/true));
}

TEST_F(InteractiveTest, ExitWithMoreWordsIsAnUnknownCommandThatPrintsHelp) {
  std::string out = Session("exit now\n");
  EXPECT_THAT(out, HasSubstr("tovrik> TOVRIK Desktop Process Manager\n"
                             "==============================\n"
                             "Usage: tovrik [command] [options]\n"));
  EXPECT_THAT(out, HasSubstr("  GET  /api/metrics/processes        - "
                             "Process metrics\n\ntovrik> Goodbye!\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Command failed")));
}

TEST_F(InteractiveTest, AProfileInstalledAtThePromptIsListedNext) {
  dir_.Write("app", "");
  std::string out =
      Session("install \"my app\" ./app \"--pattern=my app*\"\nlist\n");
  EXPECT_EQ(std::string(kBanner) +
                "tovrik> ✅ Successfully installed profile 'my app'\n"
                "   Path: ./app\n"
                "   Kill Pattern: my app*\n"
                "\n"
                "tovrik> Configured Profiles (1):\n" +
                std::string(36, '=') +
                "\n"
                "📋 my app\n"
                "   Path: ./app\n"
                "   Kill Pattern: my app*\n"
                "\n"
                "\n"
                "tovrik> Goodbye!\n",
            out);
}

}  // namespace
}  // namespace tovrik::CliHandler
