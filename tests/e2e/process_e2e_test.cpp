// Drives start, stop and status of the built binary against real programs
// (tovrik_test_sleeper): what the started program gets, that it outlives
// the manager and an interrupt of the manager's process group, the status
// and stop reports, failures, and that the kill pattern never matches the
// manager or the shells above it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "testing/run_binary.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using test::Lines;
using test::ReportValues;
using test::RunOptions;
using test::RunResult;
using test::WithoutLogEntries;

class ProcessE2eTest : public ::testing::Test {
 protected:
  // The tests leave sleepers running on purpose, and a failed ASSERT can skip a stop, so whatever
  // still carries the marker is killed here.
  void TearDown() override { test::KillMatching(marker_); }

  // A profile "Web" running the sleeper with a report, and "alpha" without
  // a kill pattern.
  void WriteWebProfile(const std::string& workdir) {
    // The marker is both the sleeper's last argument and the kill pattern, which is how later
    // commands find the program. SHARED is also set in the manager's environment and ONLY just in
    // the profile, while GLOBAL_FROM_FILE is a plain key of the env file, so the report can tell
    // the three sources apart.
    dir_.Write(
        "tovrik.env",
        "GLOBAL_FROM_FILE=file-value\n"
        "PROCESS_1_NAME=Web\n"
        "PROCESS_1_PATH=" +
            test::SleeperPath() +
            "\n"
            "PROCESS_1_ARGS=--report " +
            report_ +
            " --env SHARED --env ONLY --env GLOBAL_FROM_FILE \"two words\" " +
            marker_ +
            "\n"
            "PROCESS_1_WORKDIR=" +
            workdir +
            "\n"
            "PROCESS_1_KILL_PATTERN=" +
            marker_ +
            "\n"
            "PROCESS_1_ENV=SHARED=from-profile;ONLY=secret-only\n"
            "PROCESS_2_NAME=alpha\n"
            "PROCESS_2_PATH=/bin/true\n");
  }
  RunResult Tovrik(std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = dir_.Path();
    // The profile's own value for SHARED has to win over this one.
    o.env = {{"SHARED", "inherited"}};
    return RunProgram(o);
  }
  // The PID of a "✅ Started process ..." line, 0 when there is none.
  static int StartedPid(const std::string& output) {
    // "... with PID 4711" followed by a line break gives 4711, as stoi stops at the first
    // character that is not a digit.
    const std::string tag = "' with PID ";
    size_t at = output.find(tag);
    return at == std::string::npos ? 0
                                   : std::stoi(output.substr(at + tag.size()));
  }
  bool Has(const std::string& output, const std::string& text) {
    return output.find(text) != std::string::npos;
  }

  std::string marker_ = test::UniqueMarker();
  test::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::string report_ = dir_.Path("report");
};

TEST_F(ProcessE2eTest, StartStatusStopRoundTrip) {
  std::filesystem::create_directories(dir_.path() / "work");
  WriteWebProfile(dir_.Path("work"));
  // The lookup ignores case, while the messages show the name as spelled in the profile.
  RunResult start = Tovrik({"start", "web"});
  ASSERT_EQ(0, start.exit_code) << start.output;
  const int pid = StartedPid(start.output);
  EXPECT_EQ("Starting process 'Web'...\n✅ Started process 'Web' with PID " +
                std::to_string(pid) + "\n",
            WithoutLogEntries(start.output));
  EXPECT_TRUE(Has(start.output,
                  "Setting environment variable for process 'Web': SHARED"));
  EXPECT_TRUE(Has(start.output,
                  "Setting environment variable for process 'Web': ONLY"));
  EXPECT_TRUE(Has(start.output,
                  "Registered process 'Web' with PID " + std::to_string(pid)));
  // The log names the variables that are set but must not show their values.
  EXPECT_FALSE(Has(start.output, "secret-only"));

  // The sleeper writes its report on its own schedule, possibly after the manager has ended, so
  // the test waits for the file. The ASSERT guards the dereferences below.
  std::optional<std::string> report = test::WaitForFile(report_);
  ASSERT_TRUE(report);
  // The quoted "two words" has to arrive as one argument without its quotes.
  EXPECT_EQ((std::vector<std::string>{
                "--report", report_, "--env", "SHARED", "--env", "ONLY",
                "--env", "GLOBAL_FROM_FILE", "two words", marker_}),
            ReportValues(*report, "arg"));
  EXPECT_EQ((std::vector<std::string>{dir_.Path("work")}),
            ReportValues(*report, "cwd"));
  EXPECT_EQ((std::vector<std::string>{"from-profile"}),
            ReportValues(*report, "env:SHARED"));
  EXPECT_EQ((std::vector<std::string>{"secret-only"}),
            ReportValues(*report, "env:ONLY"));
  EXPECT_EQ((std::vector<std::string>{"file-value"}),
            ReportValues(*report, "env:GLOBAL_FROM_FILE"));
  // Just the three standard descriptors: the program must not inherit files or pipes that the
  // manager had open.
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}),
            ReportValues(*report, "fd"));
  // A session id equal to the PID means that the program leads a session of its own, which keeps
  // it out of the manager's process group.
  EXPECT_EQ((std::vector<std::string>{std::to_string(pid)}),
            ReportValues(*report, "sid"));
  EXPECT_TRUE(
      test::IsAlive(pid));  // the manager has ended, the program runs on

  // This is a new manager process with no memory of the start, so it can recognise the program
  // only by its kill pattern.
  RunResult status = Tovrik({"status"});
  EXPECT_EQ(0, status.exit_code) << status.output;
  // alpha cannot be checked without a pattern. It is shown as unknown and does not keep the
  // overall status from being good.
  EXPECT_EQ(
      "Process Status (2 profiles):\n"
      "=================================\n"
      "🟢 Web: Running\n"
      "⚪ alpha: Unknown (no kill pattern)\n"
      "\n"
      "Overall Status: All processes running\n",
      WithoutLogEntries(status.output));

  RunResult stop = Tovrik({"stop", "WEB"});
  EXPECT_EQ(0, stop.exit_code) << stop.output;
  EXPECT_EQ(
      "Stopping process 'Web'...\n✅ Stopped 1 process(es) for profile 'Web'\n",
      WithoutLogEntries(stop.output));
  EXPECT_TRUE(Has(stop.output,
                  "Killed 1 processes matching pattern '" + marker_ + "'"));
  // Waits, because a killed process may take a moment to disappear.
  EXPECT_TRUE(test::WaitUntilGone(pid));

  status = Tovrik({"status"});
  // The exit code carries the result for scripts: 1 as soon as a profile that can be checked is
  // stopped.
  EXPECT_EQ(1, status.exit_code) << status.output;
  EXPECT_TRUE(Has(status.output, "🔴 Web: Stopped\n"));
  EXPECT_TRUE(Has(status.output, "\nOverall Status: Some processes stopped\n"));

  // Stopping a program that is not running gives a warning, yet still exits with 0.
  stop = Tovrik({"stop", "web"});
  EXPECT_EQ(0, stop.exit_code);
  EXPECT_EQ(
      "Stopping process 'Web'...\n⚠️  No processes found matching pattern "
      "'" +
          marker_ + "'\n",
      WithoutLogEntries(stop.output));
}

TEST_F(ProcessE2eTest, MissingWorkingDirectoryFallsBackToTheExecutablesFolder) {
  // This folder is not created, so the start has to warn and carry on instead of failing.
  WriteWebProfile(dir_.Path("nope"));
  RunResult start = Tovrik({"start", "Web"});
  ASSERT_EQ(0, start.exit_code) << start.output;
  EXPECT_TRUE(Has(start.output,
                  "warn: ProcessManager[0]\n      Specified working directory "
                  "does not exist: " +
                      dir_.Path("nope") +
                      ". Using executable's parent directory\n"));
  std::optional<std::string> report = test::WaitForFile(report_);
  ASSERT_TRUE(report);
  // The expected path is made canonical because a process sees its working directory with symbolic
  // links resolved.
  EXPECT_EQ((std::vector<std::string>{
                std::filesystem::canonical(TOVRIK_TEST_PROGRAM_DIR).string()}),
            ReportValues(*report, "cwd"));
}

TEST_F(ProcessE2eTest, StartFailures) {
  const std::string plain = dir_.Write("plain.txt", "text\n");
  // Without any execute bit the start is refused even for root, so this case does not depend on
  // the user running the test.
  ASSERT_EQ(0, chmod(plain.c_str(), 0644));
  struct Case {
    std::string path;
    std::string error;
  };
  // A folder is reported like a missing file, before any start is tried. The plain file passes
  // that check and fails at the start itself, whose message names the executable's folder because
  // the profile sets no working directory.
  const Case kCases[] = {
      {dir_.Path("missing"), "Executable not found: " + dir_.Path("missing")},
      {dir_.Path(), "Executable not found: " + dir_.Path()},
      {plain,
       "start '" + plain + "' in '" + dir_.Path() + "': Permission denied"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    dir_.Write("tovrik.env", "PROCESS_1_NAME=Bad\nPROCESS_1_PATH=" + c.path +
                                 "\nPROCESS_1_KILL_PATTERN=" + marker_ + "\n");
    RunResult r = Tovrik({"start", "bad"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Starting process 'Bad'...\n❌ Failed to start process 'Bad': " +
                  c.error + "\n",
              WithoutLogEntries(r.output));
    // A failed start must not leave a registration behind.
    EXPECT_FALSE(Has(r.output, "Registered process"));
  }
}

TEST_F(ProcessE2eTest, UsageMissingProfileAndNoKillPattern) {
  WriteWebProfile(dir_.Path());
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string output;
  };
  const Case kCases[] = {
      {{"start"}, 1, "Usage: tovrik start <profile-name>\n"},
      {{"stop"}, 1, "Usage: tovrik stop <profile-name>\n"},
      {{"start", "Nope"},
       1,
       "Profile 'Nope' not found.\nUse 'tovrik list' to see available "
       "profiles.\n"},
      {{"stop", "Nope"},
       1,
       "Profile 'Nope' not found.\nUse 'tovrik list' to see available "
       "profiles.\n"},
      {{"stop", "ALPHA"},
       0,
       "Stopping process 'alpha'...\n⚠️  KillPattern is required for "
       "process "
       "management\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Tovrik(c.args);
    EXPECT_EQ(c.exit_code, r.exit_code);
    EXPECT_EQ(c.output, WithoutLogEntries(r.output));
    EXPECT_FALSE(Has(r.output, "Killing processes"));
  }
}

// The pattern appears in the command lines of the manager and of the shell
// that started it; neither may be counted or killed, while the program that
// matches is.
TEST_F(ProcessE2eTest, KillPatternNeverMatchesTheManagerOrItsShell) {
  // The profile is named after the marker too, so that "tovrik start <marker>" carries the pattern
  // in the manager's own command line.
  dir_.Write("tovrik.env", "PROCESS_1_NAME=" + marker_ +
                               "\nPROCESS_1_PATH=" + test::SleeperPath() +
                               "\nPROCESS_1_ARGS=" + marker_ +
                               "\nPROCESS_1_KILL_PATTERN=" + marker_ + "\n");
  RunResult start = Tovrik({"start", marker_});
  ASSERT_EQ(0, start.exit_code) << start.output;
  RunOptions o;
  o.program = "/bin/bash";
  // bash takes the words after the script as $0 and $1, here the binary and the marker, so the
  // pattern stands in the shell's command line as well. The loop prints the exit code after each
  // command.
  o.args = {
      "-c",
      "for c in status stop status; do \"$0\" $c \"$1\"; echo \"$c=$?\"; done",
      TOVRIK_BINARY, marker_};
  o.cwd = dir_.Path();
  RunResult r = RunProgram(o);
  // This is the exit code of the last echo, not that of the final status, which is 1.
  EXPECT_EQ(0, r.exit_code) << r.output;
  const std::string out = WithoutLogEntries(r.output);
  const std::string header =
      "Process Status (1 profiles):\n" + std::string(33, '=') + "\n";
  // Had the manager or the shell been matched, the count would exceed 1, the second status would
  // still say Running, or the output would break off after the stop.
  EXPECT_EQ(header + "🟢 " + marker_ +
                ": Running\n\nOverall Status: All processes running\n"
                "status=0\n"
                "Stopping process '" +
                marker_ +
                "'...\n"
                "✅ Stopped 1 process(es) for profile '" +
                marker_ +
                "'\n"
                "stop=0\n" +
                header + "🔴 " + marker_ +
                ": Stopped\n\nOverall Status: Some processes stopped\n"
                "status=1\n",
            out);
  EXPECT_TRUE(test::WaitUntilGone(StartedPid(start.output)));
}

// Sixteen status commands at once, for a program that is not running: each
// answers "Stopped", none sees what another one does to find out.
TEST_F(ProcessE2eTest, ConcurrentStatusCommandsOfAStoppedProgramAllSayStopped) {
  WriteWebProfile(dir_.Path());
  std::vector<RunResult> results(16);
  std::vector<std::thread> pool;
  for (RunResult& r : results) {
    pool.emplace_back([&] { r = Tovrik({"status"}); });
  }
  for (std::thread& t : pool) t.join();
  const std::string want =
      "Process Status (2 profiles):\n" + std::string(33, '=') +
      "\n🔴 Web: Stopped\n⚪ alpha: Unknown (no kill pattern)\n\n"
      "Overall Status: Some processes stopped\n";
  for (const RunResult& r : results) {
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(want, WithoutLogEntries(r.output));
  }
}

// An interrupt sent to the process group of the shell that ran the manager
// does not reach the program the manager started. (The shell itself may
// ignore it, when it inherited an ignored SIGINT, so it is killed after.)
TEST_F(ProcessE2eTest, StartedProgramSurvivesAnInterruptOfTheManagersGroup) {
  WriteWebProfile(dir_.Path());
  const std::string shell_pid = dir_.Path("shell.pid");
  const std::string manager_done = dir_.Path("manager.done");
  RunOptions o;
  o.program = "/bin/bash";
  // The group is interrupted once the manager has ended, as after a command
  // typed at a terminal.
  o.args = {"-c", "\"$0\" start Web; echo $$ > \"$2\"; echo > \"$1\"; sleep 60",
            TOVRIK_BINARY, manager_done, shell_pid};
  o.cwd = dir_.Path();
  o.timeout = std::chrono::seconds(30);
  RunResult r;
  std::thread shell([&] { r = RunProgram(o); });
  std::optional<std::string> report = test::WaitForFile(report_);
  std::optional<std::string> done = test::WaitForFile(manager_done);
  std::optional<std::string> group = test::WaitForFile(shell_pid);
  int pid = 0;
  // Signal only a group led by the shell, never -1 or our own group.
  const int leader = group ? std::atoi(group->c_str()) : 0;
  const bool own_group =
      leader > 1 && getpgid(leader) == leader && leader != getpgrp();
  if (report && done && own_group) {
    pid = std::stoi(ReportValues(*report, "pid").at(0));
    kill(-leader, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(test::IsAlive(pid));
    kill(-leader, SIGKILL);
  }
  shell.join();
  ASSERT_TRUE(report && done && own_group) << r.output;
  EXPECT_TRUE(
      Has(r.output, "✅ Started process 'Web' with PID " + std::to_string(pid)))
      << r.output;
  EXPECT_TRUE(test::IsAlive(pid));
  EXPECT_EQ(0, Tovrik({"status"}).exit_code);
}

}  // namespace
}  // namespace tovrik
