// Drives the built binary's install, remove and interactive commands in a
// temporary folder holding the env file: their lines and exit codes, file
// failures, installs of several processes and threads at the same moment,
// and prompt sessions fed through standard input.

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
#include "testing/run_binary.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::WithoutLogEntries;
using ::testing::HasSubstr;

constexpr std::string_view kInstallUsage =
    "Usage: tovrik install <name> <path> [--args=<arguments>] "
    "[--workdir=<directory>] [--pattern=<kill-pattern>] "
    "[--env=<key=value;key2=value2>]\n";

class InstallE2eTest : public ::testing::Test {
 protected:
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
  const Case kCases[] = {
      {{"install"}, std::string(kInstallUsage)},
      {{"install", "a", "--args=x"}, std::string(kInstallUsage)},
      {{"install", "a", "missing"}, "Error: Executable not found: missing\n"},
      {{"install", "a", "bin"}, "Error: Executable not found: bin\n"},
      {{"remove"}, "Usage: tovrik remove <name>\n"},
      {{"remove", "ghost"}, "❌ Profile 'ghost' not found\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    RunResult r = Run(c.args);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(c.want, Lines(r));
  }
  EXPECT_FALSE(FileExists());
}

TEST_F(InstallE2eTest, InstallPrintsItsLinesAndRemoveTakesTheNameAsTyped) {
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

  r = Run({"install", "MyApp", "bin/app"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "❌ Profile 'MyApp' already exists. Remove it first to replace "
      "it.\n",
      Lines(r));
  r = Run({"install", "other", "bin/app", "--args"});  // a bare option
  EXPECT_EQ(0, r.exit_code);
  EXPECT_THAT(Lines(r), HasSubstr("   Arguments: true\n"));

  r = Run({"remove", "myapp"});  // the editor compares names exactly
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("❌ Profile 'myapp' not found\n", Lines(r));
  r = Run({"remove", "MyApp"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("✅ Successfully removed profile 'MyApp'\n", Lines(r));
  EXPECT_EQ(
      "\n# Process 2: other\nPROCESS_2_NAME=other\n"
      "PROCESS_2_PATH=bin/app\nPROCESS_2_ARGS=true\n",
      File());
}

TEST_F(InstallE2eTest, ValueWithALineBreakIsRefused) {
  RunResult r =
      Run({"install", "a", "bin/app", "--pattern=x\nPROCESS_1_PATH=y"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("❌ Error installing profile: KillPattern holds a line break\n",
            Lines(r));
  EXPECT_FALSE(FileExists());
}

TEST_F(InstallE2eTest, ReadOnlyFileGivesTheFailureAndExitOne) {
  // Runs a copy of the binary as "nobody" (root passes permission checks),
  // from a folder that user can reach.
  fs::copy_file(TOVRIK_BINARY, dir_.path() / "bin" / "tovrik");
  const std::string path = dir_.Write("tovrik.env", "PROCESS_1_NAME=app\n");
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0777));
  ASSERT_EQ(0, ::chmod(dir_.Path("bin").c_str(), 0755));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
  const std::pair<std::vector<std::string>, std::string> kCases[] = {
      {{"install", "new", "bin/app"}, "installing"},
      {{"remove", "app"}, "removing"},
  };
  for (const auto& [args, verb] : kCases) {
    SCOPED_TRACE(verb);
    RunOptions o = Options(args);
    o.program = "/usr/bin/setpriv";
    o.args.insert(o.args.begin(), {"--reuid=65534", "--regid=65534",
                                   "--clear-groups", dir_.Path("bin/tovrik")});
    RunResult r = RunProgram(o);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("❌ Error " + verb + " profile: access " + path +
                  ": Permission denied\n",
              Lines(r));
  }
  EXPECT_EQ("PROCESS_1_NAME=app\n", File());
}

TEST_F(InstallE2eTest, ProcessesAndThreadsInstallingAtOnceAllLand) {
  // Command-line installs (processes) and in-process installs (threads, as
  // a server's would be) race on one file; every block must land under a
  // number of its own.
  constexpr int kProcesses = 8, kThreads = 4, kEach = 5;
  test::ScopedCurrentDir cwd(dir_.path());
  std::atomic<bool> go{false};
  std::set<std::string> expected;
  std::vector<std::thread> workers;
  for (int p = 0; p < kProcesses; ++p) {
    expected.insert("proc" + std::to_string(p));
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
  for (std::thread& w : workers) w.join();
  std::map<int, std::string> by_number = test::NamesByNumber(File());
  EXPECT_EQ(expected.size(), by_number.size());
  EXPECT_EQ(expected, test::NamesNumberedFromOne(by_number));
}

// `output` with every prompt on a line of its own, so that the log entries
// written after a prompt can be told from the command's lines.
std::string PromptsOnOwnLines(std::string output) {
  const std::string kPrompt = "tovrik> ";
  for (size_t at = output.find(kPrompt); at != std::string::npos;
       at = output.find(kPrompt, at + kPrompt.size() + 1)) {
    output.insert(at + kPrompt.size(), "\n");
  }
  return output;
}

TEST_F(InstallE2eTest, InteractiveSessionThroughStandardInput) {
  RunResult r = Run({"i"},
                    "\n  \ninteractive\nremove ghost\n"
                    "install p bin/app \"--args=-x \\\"y\\\"\"\nlist\n");
  EXPECT_EQ(0, r.exit_code);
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
  RunResult r = Run({"interactive"}, "exit now\n  Quit  \nlist\n");
  EXPECT_EQ(0, r.exit_code);
  std::string out = WithoutLogEntries(PromptsOnOwnLines(r.output));
  EXPECT_THAT(out, HasSubstr("tovrik> \nTOVRIK Desktop Process Manager\n"
                             "==============================\n"
                             "Usage: tovrik [command] [options]\n"));
  EXPECT_THAT(out, HasSubstr("Process metrics\n\ntovrik> \nGoodbye!\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("No profiles configured.")));

  r = Run({"interactive"}, "EXIT\n");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_THAT(r.output, ::testing::EndsWith("tovrik> Goodbye!\n"));
}

}  // namespace
}  // namespace tovrik
