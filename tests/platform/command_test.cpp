// The real short-command runner: how a program name is found on the
// manager's PATH, the environment a command gets, what a command's output
// and exit look like, and the failure texts.

#include "platform/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/environment.h"
#include "testing/saved_env.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

class CommandTest : public ::testing::Test {
 protected:
  // Writes a shell script `relative` that prints `text`, with `mode`.
  void Script(const std::string& relative, const std::string& text,
              fs::perms mode = fs::perms::owner_all) {
    fs::permissions(dir_.Write(relative, "#!/bin/sh\necho " + text + "\n"),
                    mode);
  }

  Result<CommandOutput> Run(const std::string& program) {
    return PosixCommandRunner().Run({program, {}, {}, StderrMode::kDiscard});
  }

  test::TempDir dir_;
  test::SavedEnv saved_{{"PATH", "TOVRIK_HUGE"}};
};

// Given folders on PATH, a name is the first file of that name that may be
// run: folders and files without execute permission are passed over.
TEST_F(CommandTest, NameIsTheFirstRunnableFileOnPath) {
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
TEST_F(CommandTest, NameNotFoundOnPathFailsToStart) {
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
TEST_F(CommandTest, UnsetPathFallsBackToTheSystemFolders) {
  test::SavedEnv::Put("PATH", std::nullopt);
  Result<CommandOutput> r = PosixCommandRunner().Run(
      {"sh", {"-c", "echo $0"}, {}, StderrMode::kDiscard});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("sh\n", r->output);
}

// Given a manager's environment far beyond what one program may be given
// (a single variable over 128 KiB), a command still starts, and it sees
// the manager's PATH and its own variables only.
TEST_F(CommandTest, ACommandGetsOnlyPathAndItsOwnVariables) {
  ASSERT_TRUE(SetEnv("TOVRIK_HUGE", std::string(300 * 1024, 'x')).ok());
  ASSERT_TRUE(SetEnv("PATH", "/usr/bin:/bin").ok());
  Result<CommandOutput> r = PosixCommandRunner().Run(
      {"env", {}, {{"TOVRIK_X", "x"}}, StderrMode::kCapture});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(0, r->exit_code) << r->error_output;
  EXPECT_EQ("PATH=/usr/bin:/bin\nTOVRIK_X=x\n", r->output);
}

// A command's output, error output when captured, exit code and a death
// by signal.
TEST_F(CommandTest, ReportsOutputAndHowTheCommandEnded) {
  Result<CommandOutput> r = PosixCommandRunner().Run(
      {"/bin/sh",
       {"-c", "echo out; echo err >&2; echo $TOVRIK_X; exit 3"},
       {{"TOVRIK_X", "x"}},
       StderrMode::kCapture});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(3, r->exit_code);
  EXPECT_EQ("out\nx\n", r->output);
  EXPECT_EQ("err\n", r->error_output);

  r = PosixCommandRunner().Run(
      {"/bin/sh", {"-c", "kill -9 $$"}, {}, StderrMode::kDiscard});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("/bin/sh ended by signal 9", r.error());
}

}  // namespace
}  // namespace tovrik::platform
