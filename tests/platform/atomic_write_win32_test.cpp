// WriteFileAtomically on Windows: the old file's attributes kept, a
// read-only file refused, a reader that keeps the file open waited for,
// and the new files of ended writers removed while those of running ones
// stay.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/atomic_write.h"
#include "platform/wide_text_win32.h"
#include "testing/started_program_win32.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str());
}

TEST(AtomicWriteWin32Test, KeepsTheOldFilesAttributes) {
  test::TempDir dir;
  for (DWORD attribute : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(attribute);
    const std::string path = dir.Write("f", "old content that is longer\r\n");
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), attribute));
    ASSERT_NE(0u, AttributesOf(path) & attribute);
    Status r = WriteFileAtomically(path, "new\r\n");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ("new\r\n", dir.Read("f"));
    EXPECT_NE(0u, AttributesOf(path) & attribute);
    EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL));
  }
}

TEST(AtomicWriteWin32Test, ReadOnlyFileIsRefusedAndStaysAsItWas) {
  test::TempDir dir;
  const std::string path = dir.Write("f", "old");
  ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
  Status r = WriteFileAtomically(path, "new");
  SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ("access " + path + ": " + Win32ErrorText(ERROR_ACCESS_DENIED),
            r.error());
  EXPECT_EQ("old", dir.Read("f"));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
}

TEST(AtomicWriteWin32Test, RewriteWaitsForAReaderToCloseTheFile) {
  // Given a reader that keeps the file open (sharing every access) for a
  // moment, the rewrite waits for it instead of failing, and the name
  // means the old file whole until the new one takes it.
  test::TempDir dir;
  const std::string path = dir.Write("f", "old");
  const HANDLE reader =
      CreateFileW(Widen(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ("old", dir.Read("f"));
    CloseHandle(reader);
  });
  Status r = WriteFileAtomically(path, "new");
  closer.join();
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("new", dir.Read("f"));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
}

TEST(AtomicWriteWin32Test, RewriteRemovesOnlyNewFilesOfEndedWriters) {
  test::TempDir dir;
  const std::string path = dir.Write("f", "old");
  const std::string ended = std::to_string(test::EndedProcessId());
  test::StartedProgram running(test::CmdLine("pause"));
  ASSERT_TRUE(running.started());
  const std::string kRemoved[] = {".f.tmp-" + ended + "-0",
                                  ".f.tmp-" + ended + "-17"};
  const std::string kKept[] = {
      ".f.tmp-" + std::to_string(running.id()) + "-3",           // running
      ".f.tmp-" + std::to_string(GetCurrentProcessId()) + "-9",  // this one
      ".f.tmp-" + ended + "-x",                                  // not our name
      ".g.tmp-" + ended + "-0",  // another file's
  };
  for (const std::string& name : kRemoved) dir.Write(name, "partial");
  for (const std::string& name : kKept) dir.Write(name, "partial");
  ASSERT_TRUE(WriteFileAtomically(path, "new").ok());
  std::vector<std::string> want(std::begin(kKept), std::end(kKept));
  want.push_back("f");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, dir.Names());
  EXPECT_EQ("new", dir.Read("f"));
}

}  // namespace
}  // namespace tovrik::platform
