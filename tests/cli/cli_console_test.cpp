// The command console: values with control characters are written visibly
// while the console's own sequences and line ends stay real, and a console
// that fails (its own lines or the log lines under a command) fails the
// command with exit code 1.

#include "cli/cli_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "cli/cli_handler.h"
#include "testing/current_dir.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

const std::string kHostileName = "a\x1b[2Jb\a\rc\bd\n\xf0\x9f\x9f\xa2 e\tf";
const std::string kVisibleName =
    "a\\u001b[2Jb\\u0007\\u000dc\\u0008d\\u000a\xf0\x9f\x9f\xa2 e\tf";

TEST(CliConsoleTest, ValuesAreVisibleAndTheConsolesOwnSequencesReal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    std::istringstream in;
    std::ostringstream out;
    CliConsole console(in, out, terminal);
    console.SetForeground(platform::ConsoleColor::kGreen);
    console.WriteLine("🟢 " + kHostileName + ": Running");
    console.ResetColor();
    console.Write("prompt\x1b> ");
    console.Clear();
    const std::string green(
        platform::ForegroundSequence(platform::ConsoleColor::kGreen));
    const std::string reset(platform::ResetColorSequence());
    const std::string clear(platform::ClearScreenSequence());
    EXPECT_EQ((terminal ? green : "") + "🟢 " + kVisibleName + ": Running\n" +
                  (terminal ? reset : "") + "prompt\\u001b> " +
                  (terminal ? clear : ""),
              out.str());
  }
}

class FailingConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    full_ = std::fopen("/dev/full", "w");
    ASSERT_NE(nullptr, full_);
  }
  void TearDown() override { std::fclose(full_); }

  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
  std::FILE* full_ = nullptr;
};

TEST_F(FailingConsoleTest, ACommandWhoseLinesCannotBeWrittenFails) {
  platform::ConsoleOutputBuf buffer(full_);
  std::ostream out(&buffer);
  std::istringstream in;
  CliConsole console(in, out, false);
  for (const char* word : {"help", "list", "version", "interactive"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(1, CliHandler::HandleCommand(CliParser::Parse({word}), console));
  }
}

TEST_F(FailingConsoleTest, ALogLineThatCannotBeWrittenFailsTheCommand) {
  // Given standard output on /dev/full while the command's own lines go to
  // a string, the loader's log lines fail and so does the command.
  std::istringstream in;
  std::ostringstream out;
  CliConsole console(in, out, false);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(::fileno(full_), STDOUT_FILENO), 0);
  const int code =
      CliHandler::HandleCommand(CliParser::Parse({"list"}), console);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_EQ(1, code);
  EXPECT_EQ(
      "No profiles configured.\n"
      "Error executing command: write standard output: No space left "
      "on device\n",
      out.str());
}

}  // namespace
}  // namespace tovrik
