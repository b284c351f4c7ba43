// Drives the built binary in a temporary folder: help and version words,
// list with an env file in the current folder and beside the executable,
// hostile env files, and output into a pipe nobody reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing/child_environment.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using test::Lines;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::WithoutLogEntries;

class CliE2eTest : public ::testing::Test {
 protected:
  // The temporary folder becomes the current one, so a tovrik.env written there is the file that
  // the binary finds when none lies beside it.
  RunResult RunHere(std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = dir_.Path();
    return RunProgram(o);
  }
  test::TempDir dir_;
};

TEST_F(CliE2eTest, HelpWordsPrintTheHelpTextAndExitZero) {
  for (const char* word : {"help", "--help", "nonsense", ""}) {
    SCOPED_TRACE(word);
    RunResult r = RunHere({word});
    EXPECT_EQ(0, r.exit_code);
    std::vector<std::string> lines = Lines(WithoutLogEntries(r.output));
    ASSERT_EQ(42u, lines.size()) << r.output;
    EXPECT_EQ("TOVRIK Desktop Process Manager", lines.front());
    EXPECT_EQ("  GET  /api/metrics/processes        - Process metrics",
              lines.back());
  }
}

TEST_F(CliE2eTest, VersionPrintsFourLines) {
  RunResult r = RunHere({"version"});
  EXPECT_EQ(0, r.exit_code);
  std::vector<std::string> lines = Lines(WithoutLogEntries(r.output));
  ASSERT_EQ(4u, lines.size()) << r.output;
  EXPECT_EQ("TOVRIK Desktop Process Manager v1.0.0.0", lines[0]);
  EXPECT_EQ("Platform: Linux", lines[1]);
  // rfind with position 0 gives 0 only when the line starts with the text. What follows depends on
  // the machine and is not compared.
  EXPECT_EQ(0u, lines[2].rfind("Runtime: ", 0));
}

// The file lists b before A, so A coming first in the output can only be the result of sorting.
constexpr std::string_view kTwoProfiles =
    "# profiles\n"
    "PROCESS_1_NAME=b\n"
    "PROCESS_1_PATH=/usr/bin/b\n"
    "PROCESS_1_ARGS=--port 1\n"
    "PROCESS_1_ENV=SECRET=hunter2;TOKEN='abc'\n"
    "PROCESS_2_NAME=A\n"
    "PROCESS_2_PATH=/usr/bin/a\n"
    "PROCESS_2_WORKDIR=/tmp\n"
    "PROCESS_2_KILL_PATTERN=a-pattern\n";

TEST_F(CliE2eTest, ListSortsOrdinallyAndMasksEnvironmentValues) {
  dir_.Write("tovrik.env", kTwoProfiles);
  RunResult r = RunHere({"list"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "Configured Profiles (2):\n"
      "====================================\n"
      "📋 A\n"
      "   Path: /usr/bin/a\n"
      "   Working Directory: /tmp\n"
      "   Kill Pattern: a-pattern\n"
      "\n"
      "📋 b\n"
      "   Path: /usr/bin/b\n"
      "   Arguments: --port 1\n"
      "   Environment Variables: 2\n"
      "     SECRET=********\n"
      "     TOKEN=********\n"
      "\n",
      WithoutLogEntries(r.output));
  EXPECT_EQ(std::string::npos, r.output.find("hunter2"));
  EXPECT_NE(std::string::npos, r.output.find("Loading environment from: " +
                                             dir_.Path("tovrik.env")));
}

TEST_F(CliE2eTest, ListReadsTheFileBesideTheExecutableFirst) {
  std::filesystem::create_directories(dir_.path() / "bin");
  // The binary is copied under another name because the file beside it is looked up by the
  // executable's own name: "manager" reads manager.env, while the one in the current folder is
  // called tovrik.env.
  std::filesystem::copy_file(TOVRIK_BINARY, dir_.path() / "bin" / "manager");
  dir_.Write("bin/manager.env", "PROCESS_1_NAME=beside\nPROCESS_1_PATH=/x\n");
  dir_.Write("tovrik.env", "PROCESS_1_NAME=cwd\nPROCESS_1_PATH=/y\n");
  RunOptions o;
  o.program = dir_.Path("bin/manager");
  o.args = {"list"};
  o.cwd = dir_.Path();
  RunResult r = RunProgram(o);
  EXPECT_EQ(0, r.exit_code);
  // Both files define number 1 under different names, so the output shows which file was read.
  EXPECT_NE(std::string::npos, r.output.find("📋 beside"));
  EXPECT_EQ(std::string::npos, r.output.find("📋 cwd"));
}

TEST_F(CliE2eTest, ListWithoutProfilesOrFile) {
  RunResult r = RunHere({"list"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("No profiles configured.\n", WithoutLogEntries(r.output));
  EXPECT_NE(std::string::npos, r.output.find("Environment file not found: " +
                                             dir_.Path("tovrik.env")));
}

TEST_F(CliE2eTest, HostileEnvFilesNeverCrash) {
  const std::string kFiles[] = {
      std::string(
          "\xEF\xBB\xBFPROCESS_1_NAME=\xFF\xFEname\rPROCESS_1_PATH=/p\r"),
      std::string("PROCESS_1_NAME=a\0b\nPROCESS_1_PATH=/p\n", 37),
      "PROCESS_1_NAME=" + std::string(1 << 20, 'n') + "\nPROCESS_1_PATH=/p\n",
      std::string("\0\0\0=\n==\n\"\n'\n\\\n", 14),
      "PROCESS_1_NAME=x\nPROCESS_1_PATH=/p\nPROCESS_1_VERSION_RETENTION_COUNT="
      "99999999999\nPROCESS_1_ENV=;;=;=a;b=;\n",
  };
  for (const std::string& content : kFiles) {
    SCOPED_TRACE(content.substr(0, 40));
    dir_.Write("tovrik.env", content);
    RunResult r = RunHere({"list"});
    EXPECT_EQ(0, r.exit_code) << r.output.substr(0, 400);
  }
}

TEST_F(CliE2eTest, ControlCharactersOfAHandWrittenFileAreShownVisibly) {
  // Given a name holding ESC, BEL and a backspace as raw bytes, and a
  // carriage return and a line break through the loader's escapes, neither
  // the log lines nor the command's lines carry a raw control character,
  // and the name keeps to its one line.
  dir_.Write("tovrik.env",
             "PROCESS_1_NAME=a\x1b[2Jb\a\\rc\bd\\ninfo: forged\tx\n"
             "PROCESS_1_PATH=/usr/bin/a\n");
  RunResult r = RunHere({"list"});
  EXPECT_EQ(0, r.exit_code);
  const std::string visible =
      "a\\u001b[2Jb\\u0007\\u000dc\\u0008d\\u000ainfo: forged\tx";
  EXPECT_EQ(
      "Configured Profiles (1):\n"
      "====================================\n"
      "📋 " +
          visible +
          "\n"
          "   Path: /usr/bin/a\n"
          "\n",
      WithoutLogEntries(r.output));
  EXPECT_NE(std::string::npos, r.output.find("      Loaded process profile '" +
                                             visible + "' from environment\n"));
  for (char c : r.output) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_FALSE((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f)
        << "raw control " << static_cast<int>(byte) << " in " << r.output;
  }
}

// Runs the binary with `args` in `cwd` through the shell, its standard
// streams redirected by `redirection`.
RunResult RunRedirected(const std::string& cwd, const std::string& redirection,
                        const std::vector<std::string>& args) {
  RunOptions o;
  o.cwd = cwd;
  o.program = "/bin/sh";
  o.args = {"-c", "exec \"$0\" \"$@\" " + redirection, TOVRIK_BINARY};
  o.args.insert(o.args.end(), args.begin(), args.end());
  return RunProgram(o);
}

TEST_F(CliE2eTest, OutputThatCannotBeWrittenFailsTheCommand) {
  // Given standard output on a full device, every command exits 1, though
  // each of them ends with 0 when its output can be written.
  dir_.Write("tovrik.env", kTwoProfiles);
  const std::vector<std::string> kCommands[] = {
      {"help"},      {"list"},     {"version"},
      {"stop", "b"}, {"nonsense"}, {"list-versions", "A"},
  };
  for (const auto& args : kCommands) {
    SCOPED_TRACE(args.front());
    RunResult r = RunRedirected(dir_.Path(), "> /dev/full < /dev/null", args);
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_EQ("", r.output);  // nothing on standard error either
  }
  RunResult r =
      RunRedirected(dir_.Path(), "> /dev/full < /dev/null", {"interactive"});
  EXPECT_EQ(1, r.exit_code);
}

TEST_F(CliE2eTest, InteractiveInputThatCannotBeReadFailsTheCommand) {
  // Given standard input opened on a folder, the prompt reports the failed
  // read and the command exits 1, instead of "Goodbye!" and 0.
  RunResult r = RunRedirected(dir_.Path(), "< .", {"interactive"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "TOVRIK Interactive Mode\n"
      "=======================\n"
      "Type 'help' for available commands, 'exit' to quit\n"
      "\n"
      "tovrik> Error executing command: read standard input: Is a "
      "directory\n",
      WithoutLogEntries(r.output));
}

// Runs the binary with `args` in `cwd`, its standard output a pipe whose
// reading end is already closed and SIGPIPE at its default, as under
// "tovrik help | true". Returns the wait status, or -1 when the child could
// not be started.
int RunIntoClosedPipe(const std::vector<std::string>& args,
                      const std::string& cwd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> texts{TOVRIK_BINARY};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = test::ScrubbedEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, TOVRIK_BINARY, &actions, &attr,
                               argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  int status = -1;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// Given a reader that went away, a command still ends with its own exit
// code instead of being killed by SIGPIPE or failing for its lost output.
TEST_F(CliE2eTest, OutputIntoAClosedPipeKeepsTheExitCode) {
  dir_.Write("tovrik.env", kTwoProfiles);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case kCases[] = {
      {{"help"}, 0}, {{"version"}, 0}, {{"list-versions", "app"}, 1},
      {{"list"}, 0}, {{"status"}, 1},  // a-pattern runs nowhere
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    const int status = RunIntoClosedPipe(c.args, dir_.Path());
    ASSERT_NE(-1, status);
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(c.exit_code, WEXITSTATUS(status));
  }
}

}  // namespace
}  // namespace tovrik
