// Drives the version-folder commands of the built binary with versions in a
// services root named by SERVICES_DOWNLOAD_PATH: rollback of a running
// sleeper to a version folder that holds a copy of it (with the pause after
// the stop), rollback of a stopped profile to a folder without the
// executable, and profile names that cannot form a folder of the root.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testing/run_binary.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::RunOptions;
using test::RunResult;
using test::WithoutLogEntries;

class VersionE2eTest : public ::testing::Test {
 protected:
  void TearDown() override { test::KillMatching(marker_); }

  // The profile "Web" running the sleeper, which writes a report, from the
  // configured Path or from bin/sleeper of a version folder.
  void WriteWebProfile(const std::string& more_lines) {
    std::string text;
    for (const std::string& line :
         {"SERVICES_DOWNLOAD_PATH=" + root_, std::string("PROCESS_1_NAME=Web"),
          "PROCESS_1_PATH=" + test::SleeperPath(),
          "PROCESS_1_ARGS=--report " + report_ + " " + marker_,
          "PROCESS_1_KILL_PATTERN=" + marker_,
          std::string("PROCESS_1_EXEC_RELATIVE_PATH=bin/sleeper")}) {
      text += line + "\n";
    }
    dir_.Write("tovrik.env", text + more_lines);
  }
  RunResult Tovrik(std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = dir_.Path();
    return RunProgram(o);
  }
  // The number after `tag` in `output`, 0 when `tag` is missing.
  static int NumberAfter(const std::string& output, const std::string& tag) {
    size_t at = output.find(tag);
    return at == std::string::npos ? 0
                                   : std::stoi(output.substr(at + tag.size()));
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  }

  std::string marker_ = test::UniqueMarker();
  test::TempDir dir_;
  std::string root_ = dir_.Path("services");
  std::string report_ = dir_.Path("report");
};

TEST_F(VersionE2eTest, RollbackOfARunningProgramRestartsItFromTheVersion) {
  const std::string v2 = root_ + "/Web/v2";
  fs::create_directories(root_ + "/Web/v1");
  fs::create_directories(v2 + "/bin");
  fs::copy_file(test::SleeperPath(), v2 + "/bin/sleeper");
  WriteWebProfile("PROCESS_1_CURRENT_VERSION=v1\n");
  const std::string env_file = dir_.Read("tovrik.env");

  RunResult start = Tovrik({"start", "web"});
  ASSERT_EQ(0, start.exit_code) << start.output;
  const int old_pid = NumberAfter(start.output, "' with PID ");
  ASSERT_TRUE(test::WaitForFile(report_));
  fs::remove(report_);

  // Names that are no version folder of Web stop nothing.
  for (const std::string& version :
       {std::string(".."), v2, std::string("v3")}) {
    SCOPED_TRACE(version);
    RunResult r = Tovrik({"rollback", "web", version});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Error: Version '" + version + "' not found for 'web'\n",
              WithoutLogEntries(r.output));
    EXPECT_TRUE(test::IsAlive(old_pid));
  }

  const auto before = std::chrono::steady_clock::now();
  RunResult r = Tovrik({"rollback", "web", "v2"});
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_EQ(0, r.exit_code) << r.output;
  const int pid = NumberAfter(r.output, " (PID: ");
  EXPECT_EQ(
      "Stopping current process...\n"
      "Stopped 1 process(es)\n"
      "Starting process with version 'v2'...\n"
      "Successfully rolled back 'web' from version 'v1' to 'v2'\n"
      "Process started: sleeper (PID: " +
          std::to_string(pid) + ")\n",
      WithoutLogEntries(r.output));
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  // The command run and the command itself each load the file.
  EXPECT_EQ(2u, Count(r.output, "Loading environment from: "));
  EXPECT_TRUE(test::WaitUntilGone(old_pid));
  EXPECT_TRUE(test::IsAlive(pid));
  EXPECT_EQ(fs::path(v2 + "/bin/sleeper"),
            fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"));
  std::optional<std::string> report = test::WaitForFile(report_);
  ASSERT_TRUE(report);
  EXPECT_EQ((std::vector<std::string>{v2}), test::ReportValues(*report, "cwd"));

  // The switch lived in memory only: the file still names v1.
  EXPECT_EQ(env_file, dir_.Read("tovrik.env"));
  RunResult list = Tovrik({"list-versions", "Web"});
  EXPECT_EQ(0, list.exit_code);
  for (const std::string& line : Lines(WithoutLogEntries(list.output))) {
    if (line.starts_with("  v")) {
      EXPECT_EQ(line.starts_with("  v1 "), line.ends_with(" [CURRENT]"))
          << line;
    }
  }
  EXPECT_EQ(1u, Count(list.output, " [CURRENT]\n")) << list.output;
}

TEST_F(VersionE2eTest, RollbackWithoutExecutableOrPreviousVersion) {
  const std::string v3 = root_ + "/Web/v3";
  fs::create_directories(v3);
  WriteWebProfile("");
  RunResult r = Tovrik({"rollback", "Web", "v3"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  const int pid = NumberAfter(r.output, " (PID: ");
  // The executable's name as the system keeps it (15 characters).
  EXPECT_EQ(
      "Stopping current process...\n"
      "Warning: Executable not found at " +
          v3 +
          "/bin/sleeper\n"
          "Starting process with version 'v3'...\n"
          "Successfully rolled back 'Web' from version '' to 'v3'\n"
          "Process started: tovrik_test_sle (PID: " +
          std::to_string(pid) + ")\n",
      WithoutLogEntries(r.output));
  EXPECT_EQ(fs::canonical(test::SleeperPath()),
            fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"));
  std::optional<std::string> report = test::WaitForFile(report_);
  ASSERT_TRUE(report);
  EXPECT_EQ((std::vector<std::string>{v3}), test::ReportValues(*report, "cwd"));
}

TEST_F(VersionE2eTest, TheServicesRootHoldsVersionsOfPlainNamesOnly) {
  // The root is services/inner: ".." would be services itself, "a/b" a
  // folder below a.
  const std::string root = root_ + "/inner";
  for (const char* folder : {"inner/Web/v1", "inner/a/b/v1", "old1", "old2"}) {
    fs::create_directories(root_ + "/" + folder);
  }
  dir_.Write("tovrik.env",
             "SERVICES_DOWNLOAD_PATH=" + root +
                 "\n"
                 "PROCESS_1_NAME=Web\nPROCESS_1_PATH=/bin/true\n"
                 "PROCESS_2_NAME=..\nPROCESS_2_PATH=/bin/true\n"
                 "PROCESS_3_NAME=a/b\nPROCESS_3_PATH=/bin/true\n");
  RunResult r = Tovrik({"list-versions", "WEB"});
  EXPECT_EQ(0, r.exit_code);
  const std::vector<std::string> lines = Lines(WithoutLogEntries(r.output));
  ASSERT_EQ(7u, lines.size()) << r.output;
  EXPECT_EQ("Base path: " + root + "/Web", lines[1]);
  EXPECT_TRUE(
      lines[3].starts_with("  v1" + std::string(23, ' ') + " Created: "))
      << lines[3];
  EXPECT_EQ("Total versions: 1", lines[5]);

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string output;
  };
  const Case kCases[] = {
      {{"list-versions", ".."}, 0, "No versions found for '..'\n"},
      {{"list-versions", "a/b"}, 0, "No versions found for 'a/b'\n"},
      {{"rollback", "..", "inner"},
       1,
       "Error: Version 'inner' not found for '..'\n"},
      {{"rollback", "a/b", "v1"},
       1,
       "Error: Version 'v1' not found for 'a/b'\n"},
      {{"cleanup-versions", "..", "--keep", "1"},
       0,
       "Cleaning up old versions for '..'...\n"
       "Keeping 1 most recent version(s)\n"
       "Cleanup completed\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    r = Tovrik(c.args);
    EXPECT_EQ(c.exit_code, r.exit_code);
    EXPECT_EQ(c.output, WithoutLogEntries(r.output));
  }
  for (const char* folder : {"inner/Web/v1", "inner/a/b/v1", "old1", "old2"}) {
    EXPECT_TRUE(fs::is_directory(root_ + "/" + folder)) << folder;
  }
}

}  // namespace
}  // namespace tovrik
