// Drives the built binary in a temporary folder: help and version words,
// list with an env file in the current folder and beside the executable,
// and hostile env files.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using test::Lines;
using test::RunProgram;
using test::RunOptions;
using test::RunResult;
using test::WithoutLogEntries;

class CliE2eTest : public ::testing::Test {
 protected:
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
    EXPECT_EQ("  GET  /api/metrics/processes        - Process metrics", lines.back());
  }
}

TEST_F(CliE2eTest, VersionPrintsFourLines) {
  RunResult r = RunHere({"version"});
  EXPECT_EQ(0, r.exit_code);
  std::vector<std::string> lines = Lines(WithoutLogEntries(r.output));
  ASSERT_EQ(4u, lines.size()) << r.output;
  EXPECT_EQ("TOVRIK Desktop Process Manager v1.0.0.0", lines[0]);
  EXPECT_EQ("Platform: Linux", lines[1]);
  EXPECT_EQ(0u, lines[2].rfind("Runtime: ", 0));
}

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
  EXPECT_EQ("Configured Profiles (2):\n"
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
  std::filesystem::copy_file(TOVRIK_BINARY, dir_.path() / "bin" / "manager");
  dir_.Write("bin/manager.env", "PROCESS_1_NAME=beside\nPROCESS_1_PATH=/x\n");
  dir_.Write("tovrik.env", "PROCESS_1_NAME=cwd\nPROCESS_1_PATH=/y\n");
  RunOptions o;
  o.program = dir_.Path("bin/manager");
  o.args = {"list"};
  o.cwd = dir_.Path();
  RunResult r = RunProgram(o);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos, r.output.find("📋 beside"));
  EXPECT_EQ(std::string::npos, r.output.find("📋 cwd"));
}

TEST_F(CliE2eTest, ListWithoutProfilesOrFile) {
  RunResult r = RunHere({"list"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("No profiles configured.\n", WithoutLogEntries(r.output));
  EXPECT_NE(std::string::npos,
            r.output.find("Environment file not found: " + dir_.Path("tovrik.env")));
}

TEST_F(CliE2eTest, VersionFolderCommandsSayTheyAreNotAvailable) {
  for (const char* word : {"list-versions", "ROLLBACK", "cleanup-versions"}) {
    SCOPED_TRACE(word);
    RunResult r = RunHere({word, "app"});
    EXPECT_EQ(1, r.exit_code);
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ("Error: '" + lower + "' is not available in this build.\n",
              WithoutLogEntries(r.output));
  }
}

TEST_F(CliE2eTest, HostileEnvFilesNeverCrash) {
  const std::string kFiles[] = {
      std::string("\xEF\xBB\xBFPROCESS_1_NAME=\xFF\xFEname\rPROCESS_1_PATH=/p\r"),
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

}  // namespace
}  // namespace tovrik
