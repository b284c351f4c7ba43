// FileLock across processes on Windows: a second process waits for the
// holder, and holders in several processes that replace the file by
// WriteFileAtomically lose no increment. The other processes are this test
// executable run again on one of the Child tests below, which do nothing
// unless the parent set TOVRIK_TEST_LOCK_FILE.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "testing/locked_counter.h"
#include "testing/scoped_environment.h"
#include "testing/started_program_win32.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileVariable = "TOVRIK_TEST_LOCK_FILE";
constexpr int kEach = 25;

// The file a Child test works on; skips the test when run by hand.
std::string ChildFile() {
  std::optional<std::string> path = GetEnv(kFileVariable);
  return path.value_or("");
}

// Waits up to ten seconds for `path` to exist.
bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 200 && !fs::exists(PathOf(path)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(PathOf(path));
}

TEST(FileLockWin32ChildTest, HoldsTheLockAWhile) {
  const std::string path = ChildFile();
  if (path.empty()) GTEST_SKIP() << "run by FileLockWin32Test";
  FileLock lock;
  ASSERT_TRUE(lock.Lock(path, /*create=*/false).ok());
  ASSERT_TRUE(WriteFileAtomically(path + ".held", "").ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(WriteFileAtomically(path + ".released", "").ok());
}

TEST(FileLockWin32ChildTest, IncrementsTheCounter) {
  const std::string path = ChildFile();
  if (path.empty()) GTEST_SKIP() << "run by FileLockWin32Test";
  test::IncrementUnderLock(path, kEach);
}

TEST(FileLockWin32Test, WaitsForTheLockOfAnotherProcess) {
  test::TempDir dir;
  const std::string path = dir.Write("f", "content");
  test::ScopedEnvironment env;
  env.Set(kFileVariable, path);
  test::StartedProgram child(
      test::SelfLine("FileLockWin32ChildTest.HoldsTheLockAWhile"));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(AwaitFile(path + ".held"));
  FileLock lock;
  Status r = lock.Lock(path, /*create=*/false);
  EXPECT_TRUE(fs::exists(PathOf(path + ".released")));
  ASSERT_TRUE(r.ok()) << r.error();
  lock.Unlock();
  EXPECT_EQ(0, child.Wait(30000));
  EXPECT_EQ("content", dir.Read("f"));
}

TEST(FileLockWin32Test, HoldersThatReplaceTheFileStillExcludeEachOther) {
  constexpr int kProcesses = 4;
  test::TempDir dir;
  const std::string path = dir.Write("count", "0");
  test::ScopedEnvironment env;
  env.Set(kFileVariable, path);
  std::vector<std::unique_ptr<test::StartedProgram>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<test::StartedProgram>(
        test::SelfLine("FileLockWin32ChildTest.IncrementsTheCounter")));
    ASSERT_TRUE(children.back()->started());
  }
  for (auto& child : children) EXPECT_EQ(0, child->Wait(120000));
  EXPECT_EQ(std::to_string(kProcesses * kEach), dir.Read("count"));
  EXPECT_EQ(std::vector<std::string>{"count"}, dir.Names());
}

}  // namespace
}  // namespace tovrik::platform
