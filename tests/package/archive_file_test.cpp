#include "package/archive_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "config/logger_helper.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

Logger Log() { return LoggerHelper::GetLogger("ProcessDownloader"); }

#ifndef _WIN32
// Whether another open of `path`, as another process makes, gets the lock.
bool LockableElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}
#endif

TEST(ArchiveFileTest, WritesEveryPieceThroughItsBufferAndHashesThem) {
  test::TempDir dir;
  const std::string path = dir.Write("pkg.zip", std::string(50'000, 'o'));
  std::string expected;
  ArchiveFile file(path, "web", Log(), true);
  ASSERT_TRUE(file.Begin(-1).ok());
  int n = 0;
  for (size_t size : {1, 8191, 8192, 8193, 100'000, 0, 3}) {
    std::string piece(size, static_cast<char>('a' + n++));
    expected += piece;
    ASSERT_TRUE(file.Write(piece.data(), piece.size()).ok());
  }
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(expected, dir.Read("pkg.zip"));  // the older, longer file is gone
  Sha256 sha;
  sha.Update(expected);
  EXPECT_EQ(Sha256::ToHex(sha.Finish()), file.DigestHex());
  file.Release();

  ArchiveFile unhashed(path, "web", Log(), false);
  ASSERT_TRUE(unhashed.Begin(0).ok());
  ASSERT_TRUE(unhashed.Close().ok());
  EXPECT_EQ(std::nullopt, unhashed.DigestHex());
  EXPECT_EQ("", dir.Read("pkg.zip"));
}

TEST(ArchiveFileTest, OnlyOneWriterPerFileAtATime) {
  test::TempDir dir;
  const std::string path = dir.Path("pkg.zip");
  ArchiveFile first(path, "web", Log(), false);
  ASSERT_TRUE(first.Begin(10).ok());
  ASSERT_TRUE(first.Write("12345", 5).ok());

  // Another spelling of the same file meets the same claim.
  dir.Write("sub/keep", "");
  ArchiveFile second(dir.Path("sub/../pkg.zip"), "web", Log(), false);
  EXPECT_EQ("the archive file " + dir.Path("sub/../pkg.zip") +
                " is being written by another download",
            second.Begin(10).error());
  EXPECT_TRUE(second.Close().ok());

  // Closed but not released: the file is written, the claim and the lock
  // stay until the caller is done with it.
  ASSERT_TRUE(first.Close().ok());
  EXPECT_EQ("12345", dir.Read("pkg.zip"));  // the refused writer cut nothing
  ArchiveFile third(path, "web", Log(), false);
  EXPECT_EQ(
      "the archive file " + path + " is being written by another download",
      third.Begin(10).error());
#ifndef _WIN32
  EXPECT_FALSE(LockableElsewhere(path));
#endif
  EXPECT_EQ("12345", dir.Read("pkg.zip"));

  first.Release();
#ifndef _WIN32
  EXPECT_TRUE(LockableElsewhere(path));
#endif
  ArchiveFile fourth(path, "web", Log(), false);
  EXPECT_TRUE(fourth.Begin(10).ok());
}

#ifndef _WIN32  // the reason is the system's text
TEST(ArchiveFileTest, OpenFailureNamesThePath) {
  test::TempDir dir;
  const std::string path = dir.Path("missing/pkg.zip");
  ArchiveFile file(path, "web", Log(), false);
  EXPECT_EQ("open " + path + ": No such file or directory",
            file.Begin(1).error());
  EXPECT_TRUE(file.Close().ok());
}
#endif

}  // namespace
}  // namespace tovrik
