// The real short-command runner: what a command's output, error output and
// exit look like, how its arguments arrive, the environment it gets, how a
// program name is found on the manager's PATH, and the failure texts. The
// portable cases run tests/programs/probe.cpp (probe_win32.cpp on
// Windows); command_win32_test.cpp holds the Windows-only ones.

#include "platform/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/environment.h"
#include "testing/saved_env.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "testing/text_lines.h"

namespace tovrik::platform {
namespace {

Result<CommandOutput> RunProbe(
    std::vector<std::string> args, StderrMode mode = StderrMode::kCapture,
    std::vector<std::pair<std::string, std::string>> env = {}) {
  return SystemCommandRunner().Run(
      {test::TestProgramPath("probe"), std::move(args), std::move(env), mode});
}

// The lines of an "env" listing, sorted, without what Wine's loader adds to
// every process it starts (its WINE* variables and SystemDrive).
std::vector<std::string> SortedVariables(const std::string& text) {
  std::vector<std::string> lines = test::Lines(text);
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("WINE") || line.starts_with("SystemDrive=");
  });
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A command's output, its error output (only when captured) and its exit
// code come back.
TEST(CommandTest, ReportsOutputErrorOutputAndExitCode) {
  struct Case {
    StderrMode mode;
    std::string error_output;
  };
  const Case kCases[] = {{StderrMode::kCapture, "err\n"},
                         {StderrMode::kDiscard, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Result<CommandOutput> r =
        RunProbe({"out=out", "err=err", "out=more", "exit=3"}, c.mode);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(3, r->exit_code);
    EXPECT_EQ("out\nmore\n", r->output);
    EXPECT_EQ(c.error_output, r->error_output);
  }
}

// Far more output on both streams than a pipe holds comes back whole: the
// runner drains both at once, so the command never stalls on either.
TEST(CommandTest, ReadsBothStreamsToTheEnd) {
  constexpr size_t kBytes = 1024 * 1024 + 17;
  Result<CommandOutput> r = RunProbe({"flood=" + std::to_string(kBytes)});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(0, r->exit_code);
  EXPECT_EQ(kBytes, r->output.size());
  EXPECT_EQ(kBytes, r->error_output.size());
}

// Each argument arrives as given, however it would have to be quoted on a
// command line: blanks, quotes, backslashes before a quote or at the end,
// empty words and non-ASCII text.
TEST(CommandTest, ArgumentsArriveExactly) {
  const std::vector<std::string> kArgs = {
      "plain",     "",       "two words",   "tab\there",
      "q\"uote",   "\"",     "back\\slash", "end\\",
      "end two\\", "\\\\\"", "a\\\\b c",    "\\\\server\\share\\",
      "x\\\"y",    " lead",  "trail ",      "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD",
      "--flag=1",  "a\nb"};
  std::vector<std::string> args{"args"};
  args.insert(args.end(), kArgs.begin(), kArgs.end());
  Result<CommandOutput> r = RunProbe(args);
  ASSERT_TRUE(r.ok()) << r.error();
  std::string want;
  for (const std::string& a : kArgs) want += "[" + a + "]\n";
  EXPECT_EQ(want, r->output);
}

// Given a manager's environment with a variable far beyond what one program
// may be given, a command still starts, and it sees the manager's PATH (and
// on Windows SystemRoot) and its own variables only; its own PATH wins.
TEST(CommandTest, ACommandGetsOnlyPathAndItsOwnVariables) {
  test::SavedEnv saved({"PATH", "TOVRIK_HUGE"});
  ASSERT_TRUE(
      SetEnv("TOVRIK_HUGE", std::string(kMaxEnvironmentEntry - 1, 'x')).ok());
  const std::string path = GetEnv("PATH").value_or("");
  std::vector<std::string> want = {"PATH=" + path, "TOVRIK_X=x"};
  if (std::optional<std::string> root = GetEnv("SystemRoot")) {
    want.push_back("SystemRoot=" + *root);
  }
  std::sort(want.begin(), want.end());

  Result<CommandOutput> r =
      RunProbe({"env"}, StderrMode::kCapture, {{"TOVRIK_X", "x"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(0, r->exit_code) << r->error_output;
  EXPECT_EQ(want, SortedVariables(r->output));

  r = RunProbe({"env"}, StderrMode::kCapture,
               {{"PATH", "own"}, {"TOVRIK_X", "x"}});
  ASSERT_TRUE(r.ok()) << r.error();
  std::replace(want.begin(), want.end(), "PATH=" + path,
               std::string("PATH=own"));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, SortedVariables(r->output));
}

#ifndef _WIN32
namespace fs = std::filesystem;

class PosixCommandTest : public ::testing::Test {
 protected:
  // Writes a shell script `relative` that prints `text`, with `mode`.
  void Script(const std::string& relative, const std::string& text,
              fs::perms mode = fs::perms::owner_all) {
    fs::permissions(dir_.Write(relative, "#!/bin/sh\necho " + text + "\n"),
                    mode);
  }

  Result<CommandOutput> Run(const std::string& program) {
    return SystemCommandRunner().Run({program, {}, {}, StderrMode::kDiscard});
  }

  test::TempDir dir_;
  test::SavedEnv saved_{{"PATH"}};
};

// Given folders on PATH, a name is the first file of that name that may be
// run: folders and files without execute permission are passed over.
TEST_F(PosixCommandTest, NameIsTheFirstRunnableFileOnPath) {
  Script("a/tovrik-cmd", "a", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir_.Path("b/tovrik-cmd"));
  Script("c/tovrik-cmd", "c");
  Script("d/tovrik-cmd", "d");
  ASSERT_TRUE(SetEnv("PATH", dir_.Path("missing") + ":" + dir_.Path("a") + ":" +
                                 dir_.Path("b") + ":" + dir_.Path("c") + ":" +
                                 dir_.Path("d"))
                  .ok());
  Result<CommandOutput> r = Run("tovrik-cmd");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("c\n", r->output);

  // A name with a "/" is a path and is not looked up.
  r = Run(dir_.Path("d/tovrik-cmd"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("d\n", r->output);
}

// Given no file of the name that may be run, the command does not start,
// and the error says whether one was there.
TEST_F(PosixCommandTest, NameNotFoundOnPathFailsToStart) {
  Script("a/tovrik-cmd", "a", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(SetEnv("PATH", dir_.Path("a")).ok());
  struct Case {
    std::string program;
    std::string error;
  };
  const Case kCases[] = {
      {"tovrik-cmd", "start tovrik-cmd: Permission denied"},
      {"tovrik-no-such-cmd",
       "start tovrik-no-such-cmd: No such file or directory"},
      {dir_.Path("a/none"),
       "start " + dir_.Path("a/none") + ": No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    Result<CommandOutput> r = Run(c.program);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(c.error, r.error());
  }
}

// Without PATH, names are looked up in the usual system folders.
TEST_F(PosixCommandTest, UnsetPathFallsBackToTheSystemFolders) {
  test::SavedEnv::Put("PATH", std::nullopt);
  Result<CommandOutput> r = SystemCommandRunner().Run(
      {"sh", {"-c", "echo $0"}, {}, StderrMode::kDiscard});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("sh\n", r->output);
}

// A command ended by a signal has no exit code to report.
TEST_F(PosixCommandTest, DeathBySignalFails) {
  Result<CommandOutput> r = SystemCommandRunner().Run(
      {"/bin/sh", {"-c", "kill -9 $$"}, {}, StderrMode::kDiscard});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("/bin/sh ended by signal 9", r.error());
}
#endif  // _WIN32

}  // namespace
}  // namespace tovrik::platform
