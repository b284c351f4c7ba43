// ProfileManagementService against a real file in the current folder (where
// the loader looks when nothing lies beside the test binary): block layout,
// number reuse, removal, blank-line collapse, refused values (line breaks,
// control characters, lengths a started program cannot receive), file
// failures, a file that may be written in a folder that may not, and
// installs racing on threads.

#include "config/profile_management_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "config/env_loader.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "testing/current_dir.h"
#include "testing/env_file.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "testing/child_process.h"
#endif

namespace tovrik::ProfileManagementService {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The longest value the editor writes: a quarter of the longest entry that
// a started program can receive in its environment.
#ifdef _WIN32
constexpr size_t kLongest = 8191;
#else
constexpr size_t kLongest = 32768;
#endif

// The file's bytes when the editor writes the lines of `text`: each "\n"
// becomes the platform's line end (which the test of line ends shows).
std::string Written(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') {
      bytes += platform::kLineEnd;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// Only name and path are set. The other fields stay unset and so add no lines to the file texts
// expected below.
ProcessProfile Profile(std::string name, std::string path = "/bin/app") {
  ProcessProfile p;
  p.Name.Set(std::move(name));
  p.Path.Set(std::move(path));
  return p;
}

// Runs each test in a fresh folder made current, so that the editor's file
// is "<folder>/tovrik.env".
class ProfileEditorTest : public ::testing::Test {
 protected:
  std::string File() { return dir_.Read("tovrik.env"); }
  void SetFile(std::string_view content) { dir_.Write("tovrik.env", content); }
  bool FileExists() { return fs::exists(dir_.path() / "tovrik.env"); }

  test::ScopedSettings settings_;
  // The order of these two members matters: cwd_ is initialized from dir_, so dir_ must be
  // declared first. They are destroyed in reverse, so cwd_ goes before the folder it points to.
  test::TempDir dir_;
  test::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(ProfileEditorTest, PathIsTheLoadersFileInTheCurrentFolder) {
  EXPECT_EQ(dir_.Path("tovrik.env"), GetEnvironmentFilePath());
  // Editor and loader must agree on the path, or an edit would go to a file that the loader never
  // reads.
  EXPECT_EQ(EnvLoader::LocateEnvironmentFile(), GetEnvironmentFilePath());
}

TEST_F(ProfileEditorTest, InstallIntoMissingFileCreatesItAndReloads) {
  ProfileOperationResult r = InstallProfile(Profile("app"));
  EXPECT_TRUE(r.Success);
  EXPECT_EQ("Successfully installed profile 'app'", r.Message);
  EXPECT_EQ(
      Written(
          "\n# Process 1: app\nPROCESS_1_NAME=app\nPROCESS_1_PATH=/bin/app\n"),
      File());
  EXPECT_EQ("/bin/app", EnvLoader::Get("PROCESS_1_PATH"));  // reloaded
}

TEST_F(ProfileEditorTest, InstallAndRemoveWriteThePlatformsLineEnds) {
  // Given a file with mixed line ends, each rewrite ends every line, the
  // last included, with CR LF on Windows and LF elsewhere.
  SetFile("A=1\nB=2\r\nC=3");
  ASSERT_TRUE(InstallProfile(Profile("app")).Success);
#ifdef _WIN32
  EXPECT_EQ(
      "A=1\r\nB=2\r\nC=3\r\n\r\n# Process 1: app\r\nPROCESS_1_NAME=app\r\n"
      "PROCESS_1_PATH=/bin/app\r\n",
      File());
#else
  EXPECT_EQ(
      "A=1\nB=2\nC=3\n\n# Process 1: app\nPROCESS_1_NAME=app\n"
      "PROCESS_1_PATH=/bin/app\n",
      File());
#endif
  SetFile("A=1\r\n\nPROCESS_1_NAME=app\nB=2");
  ASSERT_TRUE(UninstallProfile("app").Success);
#ifdef _WIN32
  EXPECT_EQ("A=1\r\n\r\nB=2\r\n", File());
#else
  EXPECT_EQ("A=1\n\nB=2\n", File());
#endif
}

TEST_F(ProfileEditorTest, InstallWritesTheGivenFieldsInOrderAsHeld) {
  ProcessProfile p = Profile("web", "C:\\tools\\web.exe");
  p.Arguments.Set("--port 80 \"x\"");
  p.WorkingDirectory.Set(std::string());  // present but empty: not written
  p.KillPattern.Set("web.exe");
  EnvironmentMap env;
  env.Set("A", "1");
  env.Set("B", "2");
  p.EnvironmentVariables.Set(env);
  p.ZipUrl.Set("http://127.0.0.1/p.zip");  // never written
  ASSERT_TRUE(InstallProfile(p).Success);
  EXPECT_EQ(Written("\n# Process 1: web\n"
                    "PROCESS_1_NAME=web\n"
                    "PROCESS_1_PATH=C:\\tools\\web.exe\n"
                    "PROCESS_1_ARGS=--port 80 \"x\"\n"
                    "PROCESS_1_KILL_PATTERN=web.exe\n"
                    "PROCESS_1_ENV=A=1;B=2\n"),
            File());
}

TEST_F(ProfileEditorTest, InstallTakesTheSmallestFreeNumberAtTheEnd) {
  SetFile(
      "PROCESS_1_NAME=one\nPROCESS_3_NAME=three\nPROCESS_03_NAME=x\n"
      "PROCESS_1_PATH=/p\nTAIL=1");
  ASSERT_TRUE(InstallProfile(Profile("two")).Success);
  EXPECT_EQ(
      Written(
          "PROCESS_1_NAME=one\nPROCESS_3_NAME=three\nPROCESS_03_NAME=x\n"
          "PROCESS_1_PATH=/p\nTAIL=1\n"
          "\n# Process 2: two\nPROCESS_2_NAME=two\nPROCESS_2_PATH=/bin/app\n"),
      File());
}

TEST_F(ProfileEditorTest, InstallRefusesANameThatANameLineHolds) {
  const std::string kFile = "PROCESS_1_NAME=  app2\r\nPROCESS_2_NAME= app \r\n";
  SetFile(kFile);
  ProfileOperationResult r = InstallProfile(Profile("app"));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ("Profile 'app' already exists. Remove it first to replace it.",
            r.Message);
  EXPECT_EQ(kFile, File());
  // A name that only begins an existing one, or differs in case, is new.
  EXPECT_TRUE(InstallProfile(Profile("ap")).Success);
  EXPECT_TRUE(InstallProfile(Profile("APP")).Success);
  EXPECT_THAT(File(), HasSubstr(Written("PROCESS_4_NAME=APP\n")));
}

TEST_F(ProfileEditorTest, RemoveTakesOnlyTheBlockOfTheNamedNumber) {
  SetFile(
      "\xEF\xBB\xBF# head\r\n"
      "\r\n# Process 1: app2\r\nPROCESS_1_NAME=app2\r\nPROCESS_1_PATH=/a2\r\n"
      "\r\n# Process 2: app\r\nPROCESS_2_NAME=app\r\nPROCESS_2_PATH=/a\r\n"
      "PROCESS_2_ZIP_URL=http://127.0.0.1/a.zip\r\n"
      "\r\n# Process 20: twenty\r\nPROCESS_20_NAME=twenty\r\n"
      "PROCESS_2 _X=kept\r\n");
  ProfileOperationResult r = UninstallProfile("app");
  EXPECT_TRUE(r.Success);
  EXPECT_EQ("Successfully removed profile 'app'", r.Message);
  EXPECT_EQ(
      Written("# head\n"
              "\n# Process 1: app2\nPROCESS_1_NAME=app2\nPROCESS_1_PATH=/a2\n"
              "\n# Process 20: twenty\nPROCESS_20_NAME=twenty\n"
              "PROCESS_2 _X=kept\n"),
      File());
}

TEST_F(ProfileEditorTest, RemovingOneLeavesTenToNineteen) {
  std::string content = "PROCESS_1_NAME=one\n# Process 1: one\n";
  for (int n = 10; n <= 19; ++n) {
    content += "# Process " + std::to_string(n) + ": p\nPROCESS_" +
               std::to_string(n) + "_NAME=p" + std::to_string(n) + "\n";
  }
  SetFile(content);
  ASSERT_TRUE(UninstallProfile("one").Success);
  EXPECT_EQ(Written(content.substr(content.find("# Process 10"))), File());
}

TEST_F(ProfileEditorTest, RemoveOfUnknownNameLeavesTheFileByteIdentical) {
  // The byte order mark, the mixed line ends, the run of blank lines and the missing final line
  // end would all change in a rewrite, so equal bytes prove that nothing was written.
  const std::string kFile = "\xEF\xBB\xBFPROCESS_1_NAME=App\r\n\n\n\rX=1";
  SetFile(kFile);
  // These differ from the stored "App" by case, by a trailing blank, by being only its beginning,
  // and by being a key instead of a name. The name asked for is not trimmed, unlike the stored
  // one.
  for (const char* name : {"app", "App ", "Ap", "X"}) {
    SCOPED_TRACE(name);
    ProfileOperationResult r = UninstallProfile(name);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(std::string("Profile '") + name + "' not found", r.Message);
    EXPECT_EQ(kFile, File());
  }
}

TEST_F(ProfileEditorTest, RemoveWithoutFileIsNotFoundAndCreatesNothing) {
  ProfileOperationResult r = UninstallProfile("app");
  EXPECT_FALSE(r.Success);
  EXPECT_EQ("Profile 'app' not found", r.Message);
  EXPECT_FALSE(FileExists());
}

TEST_F(ProfileEditorTest, RemoveCollapsesEveryRunOfBlankLines) {
  SetFile(
      "\n \n\nA=1\n\n\t\n\u3000\nPROCESS_1_NAME=x\nPROCESS_1_PATH=/x\n"
      "\n\nB=2\n\n\n");
  ASSERT_TRUE(UninstallProfile("x").Success);
  EXPECT_EQ(Written("\nA=1\n\nB=2\n\n"), File());
}

EnvironmentMap Env(
    std::initializer_list<std::pair<std::string, std::string>> entries) {
  EnvironmentMap env;
  for (const auto& [k, v] : entries) env.Set(k, v);
  return env;
}

TEST_F(ProfileEditorTest, ValuesThatCannotBeWrittenOrPassedOnAreRefused) {
  using namespace std::string_literals;
  const std::string kLong(kLongest + 1, 'x');
  const std::string kTooLong =
      " is longer than " + std::to_string(kLongest) + " bytes";
  struct Case {
    const char* what;
    std::function<void(ProcessProfile&)> spoil;
    std::string reason;
  };
  const Case kCases[] = {
      {"name LF", [](ProcessProfile& p) { p.Name.Set("a\nPROCESS_9_NAME=b"); },
       "Name holds a line break"},
      {"path CR", [](ProcessProfile& p) { p.Path.Set("/bin/a\r"); },
       "Path holds a line break"},
      {"args", [](ProcessProfile& p) { p.Arguments.Set("x\r\ny"); },
       "Arguments holds a line break"},
      {"workdir", [](ProcessProfile& p) { p.WorkingDirectory.Set("\n"); },
       "WorkingDirectory holds a line break"},
      {"pattern", [](ProcessProfile& p) { p.KillPattern.Set("a\rb"); },
       "KillPattern holds a line break"},
      {"env key",
       [](ProcessProfile& p) {
         p.EnvironmentVariables.Set(Env({{"OK", "1"}, {"K\nX", "v"}}));
       },
       "an EnvironmentVariables entry holds a line break"},
      {"env value",
       [](ProcessProfile& p) {
         p.EnvironmentVariables.Set(Env({{"K", "v\rPROCESS_1_PATH=/evil"}}));
       },
       "an EnvironmentVariables entry holds a line break"},
      {"name NUL", [](ProcessProfile& p) { p.Name.Set("a\0b"s); },
       "Name holds a control character"},
      {"path ESC", [](ProcessProfile& p) { p.Path.Set("/bin/\x1b[2Ja"); },
       "Path holds a control character"},
      {"args NUL", [](ProcessProfile& p) { p.Arguments.Set("x\0"s); },
       "Arguments holds a control character"},
      {"workdir BEL", [](ProcessProfile& p) { p.WorkingDirectory.Set("\a"); },
       "WorkingDirectory holds a control character"},
      {"pattern US", [](ProcessProfile& p) { p.KillPattern.Set("a\x1f"); },
       "KillPattern holds a control character"},
      {"env key ESC",
       [](ProcessProfile& p) {
         p.EnvironmentVariables.Set(Env({{"\x1b", "v"}}));
       },
       "an EnvironmentVariables entry holds a control character"},
      {"env value NUL",
       [](ProcessProfile& p) {
         p.EnvironmentVariables.Set(Env({{"A", "1"}, {"K", "v\0w"s}}));
       },
       "an EnvironmentVariables entry holds a control character"},
      {"name long", [&](ProcessProfile& p) { p.Name.Set(kLong); },
       "Name" + kTooLong},
      {"path long", [&](ProcessProfile& p) { p.Path.Set(kLong); },
       "Path" + kTooLong},
      {"args long", [&](ProcessProfile& p) { p.Arguments.Set(kLong); },
       "Arguments" + kTooLong},
      {"workdir long",
       [&](ProcessProfile& p) { p.WorkingDirectory.Set(kLong); },
       "WorkingDirectory" + kTooLong},
      {"pattern 1 MiB",
       [](ProcessProfile& p) { p.KillPattern.Set(std::string(1 << 20, 'k')); },
       "KillPattern" + kTooLong},
      {"env long in all",
       [](ProcessProfile& p) {
         p.EnvironmentVariables.Set(
             Env({{"A", std::string(kLongest - 5, 'a')}, {"B", "bb"}}));
       },
       "EnvironmentVariables" + kTooLong},
  };
  const std::string kFile = "KEEP=1\n";
  SetFile(kFile);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ProcessProfile p = Profile("app");
    c.spoil(p);
    ProfileOperationResult r = InstallProfile(p);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ("Error installing profile: " + c.reason, r.Message);
    EXPECT_EQ(kFile, File());
  }
}

TEST_F(ProfileEditorTest, ValuesOfTheLongestLengthAreWrittenAndPassedOn) {
  // Given values of the longest length (the _ENV value counted as
  // written), the install succeeds and the reload copies them into the
  // environment.
  ProcessProfile p =
      Profile(std::string(kLongest, 'n'), std::string(kLongest, 'p'));
  p.Arguments.Set(std::string(kLongest, 'a'));
  p.KillPattern.Set(std::string(kLongest / 2, 'k') + "\t" +  // a tab is allowed
                    std::string(kLongest - kLongest / 2 - 1, 'k'));
  p.EnvironmentVariables.Set(
      Env({{"A", std::string(kLongest - 6, 'a')}, {"B", "b"}}));
  ProfileOperationResult r = InstallProfile(p);
  ASSERT_TRUE(r.Success) << r.Message.substr(0, 100);
  for (const char* key : {"PROCESS_1_NAME", "PROCESS_1_PATH", "PROCESS_1_ARGS",
                          "PROCESS_1_KILL_PATTERN", "PROCESS_1_ENV"}) {
    SCOPED_TRACE(key);
    const std::optional<std::string> copied = platform::GetEnv(key);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(kLongest, copied->size());
  }
}

TEST_F(ProfileEditorTest, OtherContentInstallsAndReadsBackWithoutCrashing) {
  const std::string kNames[] = {
      "名前 ü",     "a=b;c",          "#hash",
      "\"quoted\"", "back\\slash\\n", "tab\there",
      "del\x7f",    "\xFF\xFE",       std::string(kLongest / 3, 'n'),
  };
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name.substr(0, 20));
    ProcessProfile p = Profile(name, name);
    p.Arguments.Set(name);
    EnvironmentMap env;
    env.Set(name, name);
    p.EnvironmentVariables.Set(env);
    EXPECT_TRUE(InstallProfile(p).Success);
    (void)UninstallProfile(name);  // may not find what did not read back
  }
  for (const std::string& line : EnvSyntax::SplitLines(File())) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("PROCESS_2_")));  // all removed
  }
}

TEST_F(ProfileEditorTest, FolderWhereTheFileShouldBeHoldsNoProfile) {
  // As the loader reads no file there, removal finds nothing; an install
  // cannot make the file.
  fs::create_directory(dir_.path() / "tovrik.env");
  const std::string path = dir_.Path("tovrik.env");
  ProfileOperationResult remove = UninstallProfile("ghost");
  EXPECT_FALSE(remove.Success);
  EXPECT_EQ("Profile 'ghost' not found", remove.Message);
  ProfileOperationResult install = InstallProfile(Profile("app"));
  EXPECT_FALSE(install.Success);
#ifdef _WIN32
  const std::string kIsFolder = platform::Win32ErrorText(5);  // access denied
#else
  const std::string kIsFolder = "Is a directory";
#endif
  EXPECT_EQ("Error installing profile: open " + path + ": " + kIsFolder,
            install.Message);
  EXPECT_EQ(std::vector<std::string>{"tovrik.env"}, dir_.Names());
  EXPECT_TRUE(dir_.Names("tovrik.env").empty());
}

#ifndef _WIN32
TEST_F(ProfileEditorTest, ReadOnlyFileOrMissingFileInReadOnlyFolderFails) {
  // Root passes permission checks, so the edits run as "nobody" in a child.
  const std::string kFile = "PROCESS_1_NAME=app\nPROCESS_1_PATH=/a\n";
  SetFile(kFile);
  const std::string path = dir_.Path("tovrik.env");
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0777));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
  auto edit = [] {
    std::string installed = InstallProfile(Profile("new")).Message;
    return installed + "|" + UninstallProfile("app").Message;
  };
  test::ChildResult child = test::RunInChild(edit, {.unprivileged = true});
  EXPECT_EQ("Error installing profile: access " + path +
                ": Permission denied|Error removing profile: access " + path +
                ": Permission denied",
            child.output);
  EXPECT_EQ(kFile, File());
  // No file to lock, and none can be made.
  fs::remove(path);
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0555));
  child = test::RunInChild(edit, {.unprivileged = true});
  ::chmod(dir_.Path().c_str(), 0755);
  EXPECT_EQ("Error installing profile: open " + path +
                ": Permission denied|Profile 'app' not found",
            child.output);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(ProfileEditorTest, WritableFileInAFolderThatMayNotBeWrittenIsEdited) {
  // Given the file owned by "nobody" (0644) in a root folder of mode 0555,
  // "nobody" installs and removes: no lock file or new file is needed, and
  // the file keeps its owner and mode.
  constexpr uid_t kNobody = 65534;
  SetFile("PROCESS_1_NAME=app\nPROCESS_1_PATH=/a\n");
  const std::string path = dir_.Path("tovrik.env");
  ASSERT_EQ(0, ::chown(path.c_str(), kNobody, kNobody));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
  ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0555));
  test::ChildResult child = test::RunInChild(
      [] {
        std::string installed = InstallProfile(Profile("new")).Message;
        return installed + "|" + UninstallProfile("app").Message;
      },
      {.unprivileged = true});
  ::chmod(dir_.Path().c_str(), 0755);
  EXPECT_EQ(
      "Successfully installed profile 'new'|"
      "Successfully removed profile 'app'",
      child.output);
  EXPECT_EQ("\n# Process 2: new\nPROCESS_2_NAME=new\nPROCESS_2_PATH=/bin/app\n",
            File());
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(kNobody, st.st_uid);
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"tovrik.env"}, dir_.Names());
}

#endif  // _WIN32

TEST_F(ProfileEditorTest, InstallsOnManyThreadsAllLandWithDistinctNumbers) {
  // Eight threads with ten installs each give 80 names. Reading the file, choosing a number and
  // writing the block must act as one step: two installs working from the same old text would pick
  // the same number or lose a block.
  constexpr int kThreads = 8, kEach = 10;
  std::set<std::string> expected;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      expected.insert("t" + std::to_string(t) + "-" + std::to_string(i));
    }
    // t is captured by value, because the loop goes on changing it while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(InstallProfile(Profile(name)).Success) << name;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::map<int, std::string> by_number = test::NamesByNumber(File());
  // A map holds each number once, so 80 entries mean 80 different numbers.
  EXPECT_EQ(expected.size(), by_number.size());
  EXPECT_EQ(expected, test::NamesNumberedFromOne(by_number));
}

}  // namespace
}  // namespace tovrik::ProfileManagementService
