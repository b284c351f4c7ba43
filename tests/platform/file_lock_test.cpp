// FileLock: held against another process until that process releases it,
// and a lock file that cannot be opened gives the failure result.

#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

TEST(FileLockTest, WaitsForTheLockOfAnotherProcess) {
  // Given a child that holds the lock, then writes a marker and releases
  // it, the parent's Lock returns only after the marker is there.
  test::TempDir dir;
  const std::string lock_path = dir.Path("f.lock");
  const std::string marker = dir.Path("released");
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileLock lock;
    bool held = lock.Lock(lock_path).success;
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
  LockResult r = lock.Lock(lock_path);
  EXPECT_TRUE(std::filesystem::exists(marker));
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_TRUE(lock.locked());
  lock.Unlock();
  EXPECT_FALSE(lock.locked());
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLockTest, LockFileThatCannotBeOpenedGivesTheFailure) {
  test::TempDir dir;
  const std::string path = dir.Path("missing/f.lock");
  FileLock lock;
  LockResult r = lock.Lock(path);
  EXPECT_FALSE(r.success);
  EXPECT_EQ("open " + path + ": No such file or directory", r.error);
  EXPECT_FALSE(lock.locked());
  // The process-wide lock was not kept: another FileLock can be taken.
  FileLock other;
  EXPECT_TRUE(other.Lock(dir.Path("f.lock")).success);
}

}  // namespace
}  // namespace tovrik::platform
