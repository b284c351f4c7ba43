// The Windows short-command runner: how a program name is found on PATH,
// the failure texts, and that a command inherits no handle of the manager
// but its standard ones.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/command.h"
#include "platform/environment.h"
#include "platform/wide_text_win32.h"
#include "testing/saved_env.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

class CommandWin32Test : public ::testing::Test {
 protected:
  // A copy of the probe at `relative`, as its native full path.
  std::string CopyProbe(const std::string& relative) {
    const fs::path to = PathOf(dir_.Path(relative));
    fs::create_directories(to.parent_path());
    fs::copy_file(PathOf(test::TestProgramPath("probe")), to);
    return TextOf(to.lexically_normal().make_preferred());
  }

  test::TempDir dir_;
  test::SavedEnv saved_{{"PATH"}};
};

// Given folders on PATH, a name (".exe" added when it has none) is the
// file of the first folder that holds it; a name with a folder is not
// looked up; no file of the name fails to start with the system's text.
TEST_F(CommandWin32Test, NameIsTheFirstFileOnPath) {
  const std::string in_b = CopyProbe("b/tovrik-cmd.exe");
  const std::string in_c = CopyProbe("c/tovrik-cmd.exe");
  ASSERT_TRUE(SetEnv("PATH", dir_.Path("missing") + ";" + dir_.Path("a") + ";" +
                                 dir_.Path("b") + ";" + dir_.Path("c"))
                  .ok());
  fs::create_directories(PathOf(dir_.Path("a")));
  std::string in_c_slashed = in_c;
  std::replace(in_c_slashed.begin(), in_c_slashed.end(), '\\', '/');
  struct Case {
    std::string program;
    std::string output;  // of "self"
    std::string error;
  };
  const std::string kNotFound = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  const Case kCases[] = {
      {"tovrik-cmd", in_b + "\n", ""},
      {"TOVRIK-CMD.exe", in_b + "\n", ""},
      {in_c_slashed, in_c + "\n", ""},
      {"tovrik-none", "", "start tovrik-none: " + kNotFound},
      {dir_.Path("c/none.exe"), "",
       "start " + dir_.Path("c/none.exe") + ": " + kNotFound},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    Result<CommandOutput> r =
        SystemCommandRunner().Run({c.program, {"self"}, {}, {}});
    if (!c.error.empty()) {
      EXPECT_EQ(c.error, r.error());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    // The system may spell the folders' letter case its own way.
    EXPECT_EQ(CSTR_EQUAL,
              CompareStringOrdinal(Widen(c.output).c_str(), -1,
                                   Widen(r->output).c_str(), -1, TRUE))
        << r->output;
  }
}

// Without PATH, names are looked up in the system folders.
TEST_F(CommandWin32Test, UnsetPathFallsBackToTheSystemFolders) {
  test::SavedEnv::Put("PATH", std::nullopt);
  Result<CommandOutput> r = SystemCommandRunner().Run(
      {"cmd", {"/d", "/c", "exit", "7"}, {}, StderrMode::kDiscard});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(7, r->exit_code);
}

// An inheritable handle of the manager (a file of a telling size) does not
// reach a command: only its standard handles do.
TEST_F(CommandWin32Test, InheritsNoOtherHandle) {
  dir_.Write("held", std::string(12345, 'h'));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE held =
      CreateFileW(Widen(dir_.Path("held")).c_str(), GENERIC_READ,
                  FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::string number = std::to_string(reinterpret_cast<uintptr_t>(held));
  Result<CommandOutput> r = SystemCommandRunner().Run(
      {test::TestProgramPath("probe"), {"size=" + number}, {}, {}});
  CloseHandle(held);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->output.empty());
  // Another file of the command's own may hold that number, not this one.
  EXPECT_NE("12345\n", r->output);
}

// Names of variables compare without regard to case: a command's own
// "Path" replaces the manager's PATH.
TEST_F(CommandWin32Test, OwnVariablesReplaceTheManagersInAnyCase) {
  Result<CommandOutput> r = SystemCommandRunner().Run(
      {test::TestProgramPath("probe"), {"env"}, {{"Path", "own"}}, {}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(std::string::npos, r->output.find("Path=own\n")) << r->output;
  EXPECT_EQ(std::string::npos, r->output.find("PATH=")) << r->output;
}

}  // namespace
}  // namespace tovrik::platform
