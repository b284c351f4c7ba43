// The version-folder commands in-process, through the command run, over an
// env file in a temporary current folder whose profiles keep their versions
// under ZipExtractPath: the list layout, usage and exit codes, refused
// version names, a failed restart, and what cleanup keeps.

#include "cli/version_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "cli/cli_handler.h"
#include "platform/file_times.h"
#include "platform/local_time.h"
#include "platform/path_text.h"
#include "testing/current_dir.h"
#include "testing/recording_log.h"
#include "testing/scoped_environment.h"
#include "testing/slashed.h"
#include "testing/temp_dir.h"

namespace tovrik::CliHandler {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// What one command gave back: its exit code and everything it printed.
struct Outcome {
  int exit_code;
  std::string output;
};

// One profile block of an env file: PROCESS_<n>_NAME=`name`, a Path of
// /bin/true unless `settings` gives one, then `settings` ("KEY", "value")
// as PROCESS_<n>_KEY=value lines.
std::string Block(
    int n, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& settings = {}) {
  const std::string prefix = "PROCESS_" + std::to_string(n) + "_";
  std::string text = prefix + "NAME=" + name + "\n";
  bool has_path = false;
  for (const auto& [key, value] : settings) {
    text += prefix + key + "=" + value + "\n";
    // The comparison is with the whole key, so ZIP_EXTRACT_PATH does not count as a path of the
    // profile and the /bin/true line is still added.
    has_path = has_path || key == "PATH";
  }
  return has_path ? text : text + prefix + "PATH=/bin/true\n";
}

class VersionCommandsTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& words) {
    std::istringstream in;
    std::ostringstream out;
    CliConsole console(in, out, /*terminal=*/false);
    const int code = HandleCommand(CliParser::Parse(words), console);
    return {code, out.str()};
  }
  // Makes the folders `names` under `base`, oldest first, each with a file.
  void MakeVersions(const std::string& base,
                    const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      dir_.Write(base + "/" + name + "/app", name);
      // File-system clocks tick coarsely; keep the ages apart.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  Names Folders(const std::string& base) const {
    Names names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / base)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The full path of `relative` with "/" separators, as an env-file value
  // can hold it.
  std::string Path(const std::string& relative = "") const {
    return test::Slashed(dir_.Path(relative));
  }
  // The creation time of `relative` as local "yyyy-MM-dd HH:mm:ss".
  std::string Created(const std::string& relative) const {
    Result<platform::FileCreation> made =
        platform::CreationTime(Path(relative));
    EXPECT_TRUE(made.ok()) << made.error();
    if (!made.ok()) return "";
    const time_t t = std::chrono::system_clock::to_time_t(made->time);
    tm local = platform::LocalCalendarTime(t);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
  }

  test::ScopedSettings settings_;
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
  test::RecordingLog log_;  // keeps log lines out of the output
};

// The lengths matter: the list pads names to 25 characters, so one name fills the column exactly
// and the other runs over it. The list test asserts both lengths first.
const std::string kName25 = "release-2024-05-01-abcdef";       // 25 characters
const std::string kName30 = "build-from-branch-feature-wide";  // 30 characters

TEST_F(VersionCommandsTest, ListShowsFoldersNewestFirstInAFixedLayout) {
  ASSERT_EQ(25u, kName25.size());
  ASSERT_EQ(30u, kName30.size());
  const std::string base = Path("app");
  dir_.Write("tovrik.env",
             Block(1, "App",
                   {{"ZIP_EXTRACT_PATH", base},
                    {"CURRENT_VERSION", kName25},
                    {"VERSION_RETENTION_COUNT", "7"}}) +
                 Block(2, "Shouting",
                       {{"ZIP_EXTRACT_PATH", base},
                        {"CURRENT_VERSION", "RELEASE-2024-05-01-ABCDEF"}}) +
                 Block(3, "Bare", {{"ZIP_EXTRACT_PATH", base}}));
  // Created in an order unlike the names' order.
  MakeVersions("app", {"v1", kName25, kName30});
  dir_.Write("app/notes.txt", "not a version");

  const std::string v1 =
      "  v1" + std::string(23, ' ') + " Created: " + Created("app/v1");
  const std::string wide =
      "  " + kName30 + " Created: " + Created("app/" + kName30);
  const std::string exact =
      "  " + kName25 + " Created: " + Created("app/" + kName25);
  Outcome r = Run({"list-versions", "APP"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "Versions for 'APP':\n"
      "Base path: " +
          base + "\n\n" + wide + "\n" + exact + " [CURRENT]\n" + v1 +
          "\n\n"
          "Total versions: 3\n"
          "Retention count: 7\n",
      r.output);

  // [CURRENT] needs the exact name: not another letter case, not none.
  for (const char* name : {"shouting", "bare"}) {
    SCOPED_TRACE(name);
    r = Run({"list-versions", name});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(std::string::npos, r.output.find("[CURRENT]")) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find(wide + "\n" + exact + "\n" + v1 + "\n\n"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Retention count: 3\n"));
  }
}

TEST_F(VersionCommandsTest, ListOfAnEmptyOrMissingBaseFolder) {
  fs::create_directories(dir_.path() / "empty");
  dir_.Write("tovrik.env",
             Block(1, "Empty", {{"ZIP_EXTRACT_PATH", Path("empty")}}) +
                 Block(2, "Missing", {{"ZIP_EXTRACT_PATH", Path("nothing")}}) +
                 Block(3, "a/b"));
  Outcome r = Run({"list-versions", "empty"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "Versions for 'empty':\n"
      "Base path: " +
          Path("empty") +
          "\n"
          "\n"
          "\n"
          "Total versions: 0\n"
          "Retention count: 3\n",
      r.output);
  // A name that cannot be a folder of the services root has no base folder.
  for (const char* name : {"MISSING", "A/B"}) {
    SCOPED_TRACE(name);
    r = Run({"list-versions", name});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(std::string("No versions found for '") + name + "'\n", r.output);
  }
}

TEST_F(VersionCommandsTest, UsageMissingProfilesAndFlatProfiles) {
  MakeVersions("app", {"v1"});
  dir_.Write("tovrik.env",
             Block(1, "App", {{"ZIP_EXTRACT_PATH", Path("app")}}) +
                 Block(2, "Flat",
                       {{"ZIP_EXTRACT_PATH", Path("app")},
                        {"USE_VERSIONED_FOLDERS", "false"}}));
  const std::string kCleanupUsage =
      "Usage: tovrik cleanup-versions <profile-name> [--keep <count>]\n";
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    std::string output;
  };
  const Case kCases[] = {
      {{"list-versions"},
       1,
       "Error: Process name required\n"
       "Usage: tovrik list-versions <profile-name>\n"},
      {{"rollback"},
       1,
       "Error: Profile name and version required\n"
       "Usage: tovrik rollback <profile-name> <version>\n"},
      {{"rollback", "app", "--keep", "v1"},
       1,
       "Error: Profile name and version required\n"
       "Usage: tovrik rollback <profile-name> <version>\n"},
      {{"cleanup-versions", "--keep", "2"},
       1,
       "Error: Process name required\n" + kCleanupUsage},
      {{"list-versions", "Ghost"}, 1, "Error: Profile 'Ghost' not found\n"},
      {{"rollback", "Ghost", "v1"}, 1, "Error: Profile 'Ghost' not found\n"},
      {{"cleanup-versions", "Ghost"}, 1, "Error: Profile 'Ghost' not found\n"},
      {{"list-versions", "FLAT"},
       0,
       "Profile 'FLAT' does not use versioned folders\n"},
      {{"rollback", "FLAT", "v1"},
       1,
       "Error: Profile 'FLAT' does not use versioned folders\n"},
      {{"cleanup-versions", "FLAT", "--keep", "0"},
       0,
       "Profile 'FLAT' does not use versioned folders\n"},
      {{"rollback", "App", "v2"},
       1,
       "Error: Version 'v2' not found for 'App'\n"},
#ifndef _WIN32  // Windows finds folders whatever the letter case
      {{"rollback", "App", "V1"},
       1,
       "Error: Version 'V1' not found for 'App'\n"},
#endif
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    Outcome r = Run(c.words);
    EXPECT_EQ(c.exit_code, r.exit_code);
    EXPECT_EQ(c.output, r.output);
  }
  EXPECT_EQ(Names{"v1"}, Folders("app"));
}

TEST_F(VersionCommandsTest, RollbackRefusesVersionsThatAreNoDirectSubFolder) {
  MakeVersions("app/v1", {"inner"});
  MakeVersions("app", {"v1\\inner"});  // one folder, named with a backslash
  dir_.Write("tovrik.env",
             Block(1, "App",
                   {{"ZIP_EXTRACT_PATH", Path("app")},
                    {"KILL_PATTERN", "never-matches-anything-xq7"}}) +
                 Block(2, ".."));
  // Each names an existing folder, but none is a version folder of App:
  // the base folder, a deeper one, or one reached through its parent.
  const std::string kVersions[] = {
      "",         ".",        "..",           "./",
      "v1/..",    "v1/inner", "v1//inner/",   "../app/v1",
      "v1/../v1", "/",        Path("app/v1"), Path("app/v1") + "/",
      "v1\\inner"};
  for (const std::string& version : kVersions) {
    SCOPED_TRACE(version);
    Outcome r = Run({"rollback", "app", version});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Error: Version '" + version + "' not found for 'app'\n",
              r.output);
  }
  // A profile without a base folder has no versions at all.
  Outcome r = Run({"rollback", "..", "app"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("Error: Version 'app' not found for '..'\n", r.output);
  // Nothing was stopped: no kill command ran.
  EXPECT_EQ(std::vector<std::string>{}, log_.Entries("ProcessManager"));
}

TEST_F(VersionCommandsTest, RollbackAcceptsEverySpellingOfADirectSubFolder) {
  // Given versions v1 and v2, each spelling of v1 switches to the folder v1
  // (the warning names the executable looked for there) and starts from it;
  // the lines show the version as typed.
  MakeVersions("app", {"v1", "v2"});
  const std::string missing = Path("missing");
  dir_.Write("tovrik.env", Block(1, "App",
                                 {{"PATH", missing},
                                  {"ZIP_EXTRACT_PATH", Path("app")},
                                  {"EXEC_RELATIVE_PATH", "bin/app"}}));
  for (const std::string version :
       {"v1", "v1/", "./v1", "v1/.", "v1//", "./v1/./", ".//v1"}) {
    SCOPED_TRACE(version);
    Outcome r = Run({"rollback", "app", version});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(
        "Stopping current process...\n"
        "Warning: Executable not found at " +
            Path("app/v1/bin/app") +
            "\n"
            "Starting process with version '" +
            version +
            "'...\n"
            "Failed to start process after rollback: Executable not "
            "found: " +
            missing + "\n",
        test::Slashed(r.output));
  }
}

TEST_F(VersionCommandsTest, RollbackWhoseStartFailsYieldsOne) {
  MakeVersions("app", {"v1"});
  const std::string missing = Path("missing");
  dir_.Write(
      "tovrik.env",
      Block(1, "App", {{"PATH", missing}, {"ZIP_EXTRACT_PATH", Path("app")}}));
  Outcome r = Run({"rollback", "app", "v1"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "Stopping current process...\n"
      "Starting process with version 'v1'...\n"
      "Failed to start process after rollback: Executable not found: " +
          missing + "\n",
      r.output);
}

TEST_F(VersionCommandsTest, CleanupKeepsTheCountOfTheOptionOrTheProfile) {
  const std::string base = Path("app");
  dir_.Write("tovrik.env", Block(1, "App", {{"ZIP_EXTRACT_PATH", base}}) +
                               Block(2, "Pinned",
                                     {{"ZIP_EXTRACT_PATH", base},
                                      {"CURRENT_VERSION", "v1"},
                                      {"VERSION_RETENTION_COUNT", "2"}}));
  const Names kAll = {"v1", "v2", "v3", "v4"};
  struct Case {
    std::vector<std::string> words;
    int32_t keeping;  // as printed
    Names left;
  };
  const Case kCases[] = {
      {{"cleanup-versions", "app"}, 3, {"v2", "v3", "v4"}},
      {{"cleanup-versions", "app", "--keep"}, 3, {"v2", "v3", "v4"}},
      {{"cleanup-versions", "app", "--keep", "abc"}, 3, {"v2", "v3", "v4"}},
      {{"cleanup-versions", "app", "--keep", "99999999999"},
       3,
       {"v2", "v3", "v4"}},
      {{"cleanup-versions", "app", "--KEEP", "1"}, 3, {"v2", "v3", "v4"}},
      {{"cleanup-versions", "app", "--keep", "0"}, 0, kAll},
      {{"cleanup-versions", "app", "--keep", "-1"}, -1, kAll},
      {{"cleanup-versions", "app", "--keep", "2"}, 2, {"v3", "v4"}},
      {{"cleanup-versions", "app", "--keep= +1 "}, 1, {"v4"}},
      {{"cleanup-versions", "app", "--keep", "9"}, 9, kAll},
      // The current version takes one of the places.
      {{"cleanup-versions", "pinned"}, 2, {"v1", "v4"}},
      {{"cleanup-versions", "pinned", "--keep", "3"}, 3, {"v1", "v3", "v4"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    fs::remove_all(platform::PathOf(base));
    MakeVersions("app", {"v1", "v2", "v3", "v4"});
    Outcome r = Run(c.words);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("Cleaning up old versions for '" + c.words[1] +
                  "'...\n"
                  "Keeping " +
                  std::to_string(c.keeping) +
                  " most recent version(s)\n"
                  "Cleanup completed\n",
              r.output);
    EXPECT_EQ(c.left, Folders("app"));
  }
}

#ifndef _WIN32  // a path past PATH_MAX, made through a folder descriptor
// A version folder whose whole path is longer than the system allows: the
// listing finds it, but its creation time cannot be read.
TEST_F(VersionCommandsTest, AFolderWhoseTimeCannotBeReadEndsTheCommand) {
  std::string base = Path();
  while (base.size() < 3900) base += "/" + std::string(100, 'd');
  fs::create_directories(base);
  const std::string version(250, 'v');
  const int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_LE(0, fd);
  ASSERT_EQ(0, mkdirat(fd, version.c_str(), 0755));
  dir_.Write("tovrik.env", Block(1, "App", {{"ZIP_EXTRACT_PATH", base}}));
  Outcome r = Run({"list-versions", "app"});
  unlinkat(fd, version.c_str(), AT_REMOVEDIR);
  close(fd);
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ("Error executing command: statx " + base + "/" + version +
                ": File name too long\n",
            r.output);
}
#endif  // _WIN32

}  // namespace
}  // namespace tovrik::CliHandler
