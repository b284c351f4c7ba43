// FileLock: held on the file itself against another process until that
// process releases it (the Windows forms of the cross-process cases are in
// file_lock_win32_test.cpp), still exclusive when holders on threads or in
// processes replace the file by rename, no file made beside it, and a path
// that cannot be locked gives the failure result.

#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/files.h"
#include "testing/locked_counter.h"
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

// The system's texts for a missing file, a missing folder on its way and a
// folder where a file should be.
#ifdef _WIN32
const std::string kNoFile = Win32ErrorText(2);    // ERROR_FILE_NOT_FOUND
const std::string kNoFolder = Win32ErrorText(3);  // ERROR_PATH_NOT_FOUND
const std::string kIsFolder = Win32ErrorText(5);  // ERROR_ACCESS_DENIED
#else
const std::string kNoFile = "No such file or directory";
const std::string kNoFolder = kNoFile;
const std::string kIsFolder = "Is a directory";
#endif

TEST(FileLockTest, HoldersOnThreadsThatReplaceTheFileExcludeEachOther) {
  // Given threads that each lock the file, read a counter and write it
  // back one higher by WriteFileAtomically, no increment is lost.
  constexpr int kThreads = 6, kEach = 40;
  test::TempDir dir;
  const std::string path = dir.Write("count", "0");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] { test::IncrementUnderLock(path, kEach); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::to_string(kThreads * kEach), dir.Read("count"));
  EXPECT_EQ(std::vector<std::string>{"count"}, dir.Names());
}

#ifndef _WIN32

TEST(FileLockTest, WaitsForTheLockOfAnotherProcess) {
  // Given a child that holds the lock, then writes a marker and releases
  // it, the parent's Lock returns only after the marker is there.
  test::TempDir dir;
  const std::string path = dir.Write("f", "content");
  const std::string marker = dir.Path("released");
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileLock lock;
    bool held = lock.Lock(path, /*create=*/false).ok();
    ssize_t ignored = ::write(ready[1], held ? "y" : "n", 1);
    (void)ignored;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(::creat(marker.c_str(), 0644));
    lock.Unlock();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(1, ::read(ready[0], &held, 1));
  ASSERT_EQ('y', held);
  FileLock lock;
  Status r = lock.Lock(path, /*create=*/false);
  EXPECT_TRUE(fs::exists(marker));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(lock.locked());
  lock.Unlock();
  EXPECT_FALSE(lock.locked());
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ("content", dir.Read("f"));
  EXPECT_EQ((std::vector<std::string>{"f", "released"}), dir.Names());
}

TEST(FileLockTest, HoldersThatReplaceTheFileStillExcludeEachOther) {
  // Given processes that each lock the file, read a counter, write it back
  // one higher by an atomic rename and unlock, no increment is lost: a
  // process that waited on the replaced file must lock the new one.
  constexpr int kProcesses = 6, kEach = 40;
  test::TempDir dir;
  const std::string path = dir.Write("count", "0");
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        FileLock lock;
        if (!lock.Lock(path, /*create=*/false).ok()) ::_exit(1);
        const int n = std::stoi(dir.Read("count"));
        if (!WriteFileAtomically(path, std::to_string(n + 1)).ok()) {
          ::_exit(2);
        }
      }
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(std::to_string(kProcesses * kEach), dir.Read("count"));
  EXPECT_EQ(std::vector<std::string>{"count"}, dir.Names());
}

#endif  // _WIN32

TEST(FileLockTest, MakesAMissingFileOnlyWhenAsked) {
  test::TempDir dir;
  const std::string path = dir.Path("f");
  {
    FileLock lock;
    Status r = lock.Lock(path, /*create=*/false);
    EXPECT_EQ("open " + path + ": " + kNoFile, r.error());
    EXPECT_FALSE(fs::exists(path));
  }
  FileLock lock;
  Status r = lock.Lock(path, /*create=*/true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("", dir.Read("f"));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
}

TEST(FileLockTest, PathThatCannotBeLockedGivesTheFailure) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  struct Case {
    std::string path;
    std::string want;
  };
  std::vector<Case> cases = {
      {dir.Path("missing/f"), ": " + kNoFolder},
      {dir.Path("folder"), ": " + kIsFolder},
  };
#ifndef _WIN32
  ASSERT_EQ(0, ::mkfifo(dir.Path("pipe").c_str(), 0644));
  fs::create_symlink(dir.path() / "target", dir.path() / "dangling");
  cases.push_back({dir.Path("pipe"), ": not a regular file"});
  cases.push_back({dir.Path("dangling"), ": " + kNoFile});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileLock lock;
    Status r = lock.Lock(c.path, /*create=*/true);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ("open " + c.path + c.want, r.error());
    EXPECT_FALSE(lock.locked());
    // The process-wide lock was not kept: another FileLock can be taken.
    FileLock other;
    EXPECT_TRUE(other.Lock(dir.Path("f"), /*create=*/true).ok());
  }
  EXPECT_FALSE(fs::exists(dir.path() / "target"));  // never made via a link
}

}  // namespace
}  // namespace tovrik::platform
