// Drives the built binary's install, remove and interactive commands in a
// temporary folder holding the env file: their lines and exit codes, refused
// values, file failures and a folder that may not be written, installs of
// several processes and threads at the same moment, prompt sessions fed
// through standard input, and a server whose hand-written file holds values
// no started program could receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "config/profile_management_service.h"
#include "testing/current_dir.h"
#include "testing/env_file.h"
#include "testing/http_client.h"
#include "testing/run_binary.h"
#include "testing/scoped_environment.h"
#include "testing/server_process.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::WithoutLogEntries;
using ::testing::HasSubstr;

// Expected both when the name is missing and when an option stands where the path should be.
constexpr std::string_view kInstallUsage =
    "Usage: tovrik install <name> <path> [--args=<arguments>] "
    "[--workdir=<directory>] [--pattern=<kill-pattern>] "
    "[--env=<key=value;key2=value2>]\n";

class InstallE2eTest : public ::testing::Test {
 protected:
  // The tests install the relative path bin/app, which resolves because the binary runs with this
  // folder as its current directory.
  InstallE2eTest() { dir_.Write("bin/app", "#!/bin/sh\n"); }

  // Runs in the test's folder.
  RunOptions Options(std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = dir_.Path();
    return o;
  }
  RunResult Run(std::vector<std::string> args, std::string stdin_text = "") {
    RunOptions o = Options(std::move(args));
    o.stdin_text = std::move(stdin_text);
    return RunProgram(o);
  }
  // The command's own lines, without the loader's log entries.
  std::string Lines(const RunResult& r) { return WithoutLogEntries(r.output); }
  std::string File() { return dir_.Read("tovrik.env"); }
  bool FileExists() { return fs::exists(dir_.path() / "tovrik.env"); }

  test::ScopedSettings settings_;  // in-process installs load the file
  test::TempDir dir_;
};

TEST_F(InstallE2eTest, UsageAndMissingExecutableExitOneAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // In the second case "--args=x" does not count as the path, so the usage text appears. In the
  // fourth, "bin" exists but is a folder, and is reported like a missing file.
  const Case kCases[] = {
      {{"install"}, std::string(kInstallUsage)},
      {{"install", "a", "--args=x"}, std::string(kInstallUsage)},
      {{"install", "a", "missing"}, "Error: Executable not found: missing\n"},
      {{"install", "a", "bin"}, "Error: Executable not found: bin\n"},
      {{"remove"}, "Usage: tovrik remove <name>\n"},
      {{"remove", "ghost"}, "❌ Profile 'ghost' not found\n"},
  };
  for (const Case& c : kCases) {
    // The bare "install" and "remove" cases have no second argument, so the trace falls back to
    // the command itself.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    RunResult r = Run(c.args);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(c.want, Lines(r));
  }
  // Checked once after the loop: neither the refused installs nor a remove without a match may
  // create the env file.
  EXPECT_FALSE(FileExists());
}

TEST_F(InstallE2eTest, InstallPrintsItsLinesAndRemoveTakesTheNameAsTyped) {
  // The --env value covers the parser's edge cases. "A=1" is kept, " B='two' " loses its spaces
  // and quotes, and the empty part, "bad" without '=' and "=x" without a key are dropped, which
  // leaves "A=1;B=two". The empty --args= produces neither an Arguments line nor a PROCESS_1_ARGS
  // key.
  RunResult r = Run({"install", "MyApp", "bin/app", "--args=", "--workdir=/tmp",
                     "--pattern=my app", "--env=A=1; B='two' ;;bad;=x"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "✅ Successfully installed profile 'MyApp'\n"
      "   Path: bin/app\n"
      "   Working Directory: /tmp\n"
      "   Kill Pattern: my app\n",
      Lines(r));
  EXPECT_EQ(
      "\n# Process 1: MyApp\nPROCESS_1_NAME=MyApp\nPROCESS_1_PATH=bin/app\n"
      "PROCESS_1_WORKDIR=/tmp\nPROCESS_1_KILL_PATTERN=my app\n"
      "PROCESS_1_ENV=A=1;B=two\n",
      File());

  // A taken name is refused, not overwritten, so the first block stays as it was.
  r = Run({"install", "MyApp", "bin/app"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "❌ Profile 'MyApp' already exists. Remove it first to replace "
      "it.\n",
      Lines(r));
  // An option without '=' gets the value "true", which also ends up in the file as
  // PROCESS_2_ARGS=true.
  r = Run({"install", "other", "bin/app", "--args"});  // a bare option
  EXPECT_EQ(0, r.exit_code);
  EXPECT_THAT(Lines(r), HasSubstr("   Arguments: true\n"));

  r = Run({"remove", "myapp"});  // the editor compares names exactly
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("❌ Profile 'myapp' not found\n", Lines(r));
  r = Run({"remove", "MyApp"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("✅ Successfully removed profile 'MyApp'\n", Lines(r));
  // Removal takes the whole block with its blank line and heading, and does not renumber: "other"
  // keeps number 2 although number 1 is now free.
  EXPECT_EQ(
      "\n# Process 2: other\nPROCESS_2_NAME=other\n"
      "PROCESS_2_PATH=bin/app\nPROCESS_2_ARGS=true\n",
      File());
}

TEST_F(InstallE2eTest, ValuesThatCannotBeWrittenOrPassedOnAreRefused) {
  const std::pair<std::string, std::string> kCases[] = {
      {"--pattern=x\nPROCESS_1_PATH=y", "KillPattern holds a line break"},
      {"--pattern=\x1b]0;title\a", "KillPattern holds a control character"},
      {"--args=" + std::string(40000, 'a'),
       "Arguments is longer than 32768 bytes"},
  };
  for (const auto& [option, reason] : kCases) {
    SCOPED_TRACE(reason);
    RunResult r = Run({"install", "a", "bin/app", option});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("❌ Error installing profile: " + reason + "\n", Lines(r));
  }
  EXPECT_FALSE(FileExists());
}

TEST_F(InstallE2eTest, FolderWhereTheFileShouldBeHoldsNoProfile) {
  fs::create_directory(dir_.path() / "tovrik.env");
  RunResult r = Run({"remove", "ghost"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("❌ Profile 'ghost' not found\n", Lines(r));
  r = Run({"install", "ghost", "bin/app"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("❌ Error installing profile: open " + dir_.Path("tovrik.env") +
                ": Is a directory\n",
            Lines(r));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tovrik.env"));
}

// Runs a copy of the binary as "nobody" (root passes permission checks),
// from a folder that user can reach.
class UnprivilegedInstallE2eTest : public InstallE2eTest {
 protected:
  UnprivilegedInstallE2eTest() {
    fs::copy_file(TOVRIK_BINARY, dir_.path() / "bin" / "tovrik");
    EXPECT_EQ(0, ::chmod(dir_.Path().c_str(), 0777));
    EXPECT_EQ(0, ::chmod(dir_.Path("bin").c_str(), 0755));
  }
  ~UnprivilegedInstallE2eTest() override { ::chmod(dir_.Path().c_str(), 0755); }
  RunResult RunAsNobody(const std::vector<std::string>& args) {
    RunOptions o = Options(args);
    o.program = "/usr/bin/setpriv";
    o.args.insert(o.args.begin(), {"--reuid=65534", "--regid=65534",
                                   "--clear-groups", dir_.Path("bin/tovrik")});
    return RunProgram(o);
  }
};

TEST_F(UnprivilegedInstallE2eTest, ReadOnlyFileGivesTheFailureAndExitOne) {
  const std::string path = dir_.Write("tovrik.env", "PROCESS_1_NAME=app\n");
  ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
  const std::pair<std::vector<std::string>, std::string> kCases[] = {
      {{"install", "new", "bin/app"}, "installing"},
      {{"remove", "app"}, "removing"},
  };
  for (const auto& [args, verb] : kCases) {
    SCOPED_TRACE(verb);
    RunResult r = RunAsNobody(args);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("❌ Error " + verb + " profile: access " + path +
                  ": Permission denied\n",
              Lines(r));
  }
  EXPECT_EQ("PROCESS_1_NAME=app\n", File());
}

TEST_F(UnprivilegedInstallE2eTest, WritableFileInAFolderThatMayNotBeWritten) {
  // Given "nobody"'s own file (0644) in a folder of mode 0555, install and
  // remove work, and the folder holds nothing new afterwards.
  const std::string path = dir_.Write("tovrik.env", "KEEP=1\n");
  ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0555));
  RunResult r = RunAsNobody({"install", "new", "bin/app"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("✅ Successfully installed profile 'new'\n   Path: bin/app\n",
            Lines(r));
  r = RunAsNobody({"remove", "new"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("✅ Successfully removed profile 'new'\n", Lines(r));
  EXPECT_EQ("KEEP=1\n\n", File());
  EXPECT_EQ((std::vector<std::string>{"bin", "tovrik.env"}), dir_.Names());
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST_F(InstallE2eTest, ProcessesAndThreadsInstallingAtOnceAllLand) {
  // Command-line installs (processes) and in-process installs (threads, as
  // a server's would be) race on one file; every block must land under a
  // number of its own.
  constexpr int kProcesses = 8, kThreads = 4, kEach = 5;
  // InstallProfile takes no path to the env file, so the threads rely on the current directory of
  // this process. The child processes get the same folder through their options.
  test::ScopedCurrentDir cwd(dir_.path());
  // Holds the workers in a spin loop until all of them exist, so that the installs overlap instead
  // of running in the order in which the threads were created.
  std::atomic<bool> go{false};
  std::set<std::string> expected;
  std::vector<std::thread> workers;
  for (int p = 0; p < kProcesses; ++p) {
    expected.insert("proc" + std::to_string(p));
    // The loop counter is captured by value because it changes while the thread waits. The rest
    // can go by reference, since the threads are joined before those locals end.
    workers.emplace_back([&, p] {
      while (!go) std::this_thread::yield();
      RunResult r = Run({"install", "proc" + std::to_string(p), "bin/app"});
      EXPECT_EQ(0, r.exit_code) << r.output;
    });
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      expected.insert("thread" + std::to_string(t) + "-" + std::to_string(i));
    }
    // One worker per in-process thread, installing its five profiles one after the other while the
    // other workers compete for the file.
    workers.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) {
        ProcessProfile profile;
        profile.Name.Set("thread" + std::to_string(t) + "-" +
                         std::to_string(i));
        profile.Path.Set("bin/app");
        EXPECT_TRUE(ProfileManagementService::InstallProfile(profile).Success);
      }
    });
  }
  go = true;
  // The file is read after the last join, when no install can still be writing.
  for (std::thread& w : workers) w.join();
  // 8 processes and 4 threads with 5 installs each make 28 names. The map has one entry per
  // number, so two blocks sharing a number would leave fewer than 28 entries, and a lost block
  // would be missing from the set of names.
  std::map<int, std::string> by_number = test::NamesByNumber(File());
  EXPECT_EQ(expected.size(), by_number.size());
  EXPECT_EQ(expected, test::NamesNumberedFromOne(by_number));
}

// `output` with every prompt on a line of its own, so that the log entries
// written after a prompt can be told from the command's lines.
std::string PromptsOnOwnLines(std::string output) {
  const std::string kPrompt = "tovrik> ";
  // "tovrik> Goodbye!" becomes "tovrik> " and "Goodbye!" on two lines. The next search starts one
  // character beyond the prompt to step over the inserted line break, which also finds a prompt
  // that followed directly.
  for (size_t at = output.find(kPrompt); at != std::string::npos;
       at = output.find(kPrompt, at + kPrompt.size() + 1)) {
    output.insert(at + kPrompt.size(), "\n");
  }
  return output;
}

TEST_F(InstallE2eTest, InteractiveSessionThroughStandardInput) {
  // Six lines and then the end of input: an empty line, a blank one, a nested "interactive", a
  // failing remove, an install and a list. The shell-like quoting turns the install's last word
  // into the single argument --args=-x "y".
  RunResult r = Run({"i"},
                    "\n  \ninteractive\nremove ghost\n"
                    "install p bin/app \"--args=-x \\\"y\\\"\"\nlist\n");
  // The failed remove is reported inside the session but does not become the exit code of the
  // program.
  EXPECT_EQ(0, r.exit_code);
  // Seven prompts are expected for six lines. The empty and the blank line bring up the next
  // prompt without output, and the end of input at the seventh prompt says Goodbye just as a typed
  // exit does.
  EXPECT_EQ(
      "TOVRIK Interactive Mode\n"
      "=======================\n"
      "Type 'help' for available commands, 'exit' to quit\n"
      "\n"
      "tovrik> \ntovrik> \ntovrik> \n"
      "Cannot start interactive mode from within interactive mode.\n"
      "tovrik> \n"
      "❌ Profile 'ghost' not found\n"
      "Command failed with exit code: 1\n"
      "\n"
      "tovrik> \n"
      "✅ Successfully installed profile 'p'\n"
      "   Path: bin/app\n"
      "   Arguments: -x \"y\"\n"
      "\n"
      "tovrik> \n"
      "Configured Profiles (1):\n" +
          std::string(36, '=') +
          "\n"
          "📋 p\n"
          "   Path: bin/app\n"
          "   Arguments: -x \"y\"\n"
          "\n"
          "\n"
          "tovrik> \n"
          "Goodbye!\n",
      WithoutLogEntries(PromptsOnOwnLines(r.output)));
}

TEST_F(InstallE2eTest, InteractiveLeaveWordsAndExitNow) {
  // "exit now" is not a leave word and brings up the general usage text. "  Quit  " does leave, so
  // spaces around the word and its case are ignored.
  RunResult r = Run({"interactive"}, "exit now\n  Quit  \nlist\n");
  EXPECT_EQ(0, r.exit_code);
  std::string out = WithoutLogEntries(PromptsOnOwnLines(r.output));
  EXPECT_THAT(out, HasSubstr("tovrik> \nTOVRIK Desktop Process Manager\n"
                             "==============================\n"
                             "Usage: tovrik [command] [options]\n"));
  // No "Command failed" line stands between the usage text and the next prompt, so the unknown
  // words do not count as a failure.
  EXPECT_THAT(out, HasSubstr("Process metrics\n\ntovrik> \nGoodbye!\n"));
  // The "list" after Quit must not run. With no env file it would have printed this line.
  EXPECT_THAT(out, ::testing::Not(HasSubstr("No profiles configured.")));

  r = Run({"interactive"}, "EXIT\n");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_THAT(r.output, ::testing::EndsWith("tovrik> Goodbye!\n"));
}

TEST_F(InstallE2eTest, ServerKeepsWorkingWithValuesNoProgramCouldReceive) {
  // Given a hand-written file with a value too long to pass on and one
  // holding NUL, the server starts and stops the other profile's program,
  // which gets the entries after them; the API refuses such values.
  using namespace std::string_literals;
  const std::string marker = test::UniqueMarker();
  const std::string report = dir_.Path("report");
  dir_.Write("tovrik.env",
             "API_HOST=127.0.0.1\nAPI_PORT=0\nGUARDIAN_ENABLED=false\n"
             "AUTO_START_ENABLED=false\nHUGE="s +
                 std::string(200 * 1024, 'h') +
                 "\nWITH_NUL=a\0b\nAFTER_THEM=seen\n"s +
                 "PROCESS_1_NAME=web\nPROCESS_1_PATH=" + test::SleeperPath() +
                 "\nPROCESS_1_ARGS=--report " + report + " --env AFTER_THEM " +
                 marker + "\nPROCESS_1_KILL_PATTERN=" + marker + "\n");
  const std::string before = File();
  struct EndPrograms {
    std::string marker;
    ~EndPrograms() { test::KillMatching(marker); }
  } end_programs{marker};
  test::ServerProcess server(dir_.Path());
  std::optional<uint16_t> port = server.WaitForPort();
  ASSERT_TRUE(port) << server.Output().substr(0, 2000);
  for (const char* key : {"HUGE", "WITH_NUL"}) {
    EXPECT_NE(std::string::npos,
              server.Output().find(std::string("Environment variable ") + key +
                                   " is not copied"));
  }

  const std::string json = "Content-Type: application/json\r\n";
  const std::pair<std::string, std::string> kRefused[] = {
      {"{\"name\":\"x\",\"path\":\"/bin/sh\",\"arguments\":\"" +
           std::string(200 * 1024, 'a') + "\"}",
       "Arguments is longer than 32768 bytes"},
      {"{\"name\":\"x\\u0000y\",\"path\":\"/bin/sh\"}",
       "Name holds a control character"},
  };
  for (const auto& [body, reason] : kRefused) {
    SCOPED_TRACE(reason);
    test::HttpResponse r =
        test::Request(*port, "POST", "/api/profiles/install", body, json);
    EXPECT_EQ(400, r.status);
    EXPECT_NE(
        std::string::npos,
        r.body.find("\"error\":\"Error installing profile: " + reason + "\"}"))
        << r.body;
  }
  EXPECT_TRUE(File() == before);

  test::HttpResponse start = test::Request(*port, "GET", "/api/start/web");
  EXPECT_EQ(200, start.status) << start.body;
  std::optional<std::string> reported = test::WaitForFile(report);
  ASSERT_TRUE(reported) << start.body;
  EXPECT_EQ(std::vector<std::string>{"seen"},
            test::ReportValues(*reported, "env:AFTER_THEM"));
  test::HttpResponse stop = test::Request(*port, "GET", "/api/stop/web");
  EXPECT_NE(std::string::npos, stop.body.find("\"processesKilled\":1"))
      << stop.body;
}

}  // namespace
}  // namespace tovrik
