#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/environment.h"
#include "platform/spawn.h"
#include "platform/wide_text_win32.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

std::string SystemProgram(const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return Narrow(std::wstring_view(folder, n)) + "\\" + name;
}

// The text of `relative` once a child has written it whole in UTF-16 (a
// line end last), as UTF-8; empty text after ten seconds.
std::string AwaitUtf16File(const test::TempDir& dir,
                           const std::string& relative) {
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = dir.Read(relative);
    if (bytes.size() % 2 == 0 && bytes.ends_with(std::string("\n\0", 2))) {
      std::wstring text(bytes.size() / 2, L'\0');
      std::memcpy(text.data(), bytes.data(), bytes.size());
      return Narrow(text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// Forward slashes, as profiles often write Windows paths.
std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The argument text reaches the program as it is (cmd.exe reads its own
// command line, so any re-quoting would show), in the working folder
// given (a non-ASCII name), with the block given; a profile's FOO replaced
// the inherited Foo. With /u, cmd.exe writes UTF-16, so the value shows as
// the child received it. The program's path is given with forward slashes,
// which cmd.exe misreads in its own first word unless they are turned.
TEST(SpawnWin32Test, StartsWithTheArgumentTextFolderAndEnvironment) {
  test::TempDir dir;
  std::vector<std::string> block = {"Foo=inherited", "Other=1"};
  const std::vector<std::pair<std::string, std::string>> profile = {
      {"FOO", "from profile \xC3\xA9"}};
  OverlayEnvironment(block, profile);

  SpawnRequest request;
  request.program = WithForwardSlashes(SystemProgram("cmd.exe"));
  request.argument_text = "/d /u /c \"echo %FOO%,%Other%> out.txt\"";
  request.environment = block;
  request.working_directory = WithForwardSlashes(dir.Path());
  Result<int32_t> spawned = SpawnDetached(request);
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  EXPECT_GT(*spawned, 0);
  EXPECT_EQ("from profile \xC3\xA9,1\r\n", AwaitUtf16File(dir, "out.txt"));
}

// A child writes where the manager writes, also when that is a file (a
// handle the child may only use by inheriting it).
TEST(SpawnWin32Test, SharesTheStandardStreams) {
  test::TempDir dir;
  const HANDLE file =
      CreateFileW(Widen(dir.Path("stdout.txt")).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SpawnRequest request;
  request.program = SystemProgram("cmd.exe");
  request.argument_text = "/d /c echo shared";
  Result<int32_t> spawned = SpawnDetached(request);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  std::string content;
  for (int i = 0; i < 200 && !content.ends_with('\n'); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    content = dir.Read("stdout.txt");
  }
  EXPECT_EQ("shared\r\n", content);
}

TEST(SpawnWin32Test, AMissingProgramIsAnError) {
  test::TempDir dir;
  SpawnRequest request;
  request.program = dir.Path("absent.exe");
  Result<int32_t> spawned = SpawnDetached(request);
  EXPECT_FALSE(spawned.ok());
  EXPECT_EQ("start '" + request.program +
                "' in '.': " + Win32ErrorText(ERROR_FILE_NOT_FOUND),
            spawned.error());
}

// The name is the image file's, without ".exe", as process listings show it.
TEST(SpawnWin32Test, ReadsTheProcessNameWithoutExe) {
  Result<std::string> self =
      ReadProcessName(static_cast<int32_t>(GetCurrentProcessId()));
  ASSERT_TRUE(self.ok()) << self.error();
  EXPECT_EQ("tovrik_windows_tests", *self);

  Result<std::string> gone = ReadProcessName(0x7FFFFFF0);
  EXPECT_FALSE(gone.ok());
  EXPECT_EQ(0u, gone.error().rfind("open process 2147483632: ", 0))
      << gone.error();
}

}  // namespace
}  // namespace tovrik::platform
