// ExclusiveFile: one writer at a time, the old content cut only once the
// lock is held, the lock kept past the writing handle until Release, and
// failures named by operation and path.

#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#endif

namespace tovrik::platform {
namespace {

// The system's text for a missing folder on the way to a file.
#ifdef _WIN32
const std::string kNoFolder = Win32ErrorText(3);  // ERROR_PATH_NOT_FOUND
#else
const std::string kNoFolder = "No such file or directory";
#endif

TEST(ExclusiveFileTest, OneWriterAtATimeAndTheLockOutlivesTheWriting) {
  test::TempDir dir;
  const std::string path = dir.Write("a.zip", "old content");

  ExclusiveFile first;
  ASSERT_TRUE(first.Open(path).ok());
  EXPECT_EQ("", dir.Read("a.zip"));  // cut once locked
  const std::string body = "new body";
  ASSERT_TRUE(first.Write(body.data(), body.size()).ok());
  ASSERT_TRUE(first.CloseWriting().ok());
  EXPECT_TRUE(first.CloseWriting().ok());  // nothing left to close

  // The writing handle is closed, but the lock still holds: a second writer
  // is refused and leaves the content alone.
  ExclusiveFile second;
  const Status refused = second.Open(path);
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(second.HeldByAnother());
  EXPECT_TRUE(refused.error().starts_with("lock " + path + ": "))
      << refused.error();
  second.Release();
  EXPECT_EQ(body, dir.Read("a.zip"));

  first.Release();
  ExclusiveFile third;
  ASSERT_TRUE(third.Open(path).ok());
  EXPECT_FALSE(third.HeldByAnother());
  EXPECT_EQ("", dir.Read("a.zip"));
}

TEST(ExclusiveFileTest, AFileThatCannotBeMadeNamesItsPath) {
  test::TempDir dir;
  const std::string path = dir.Path("missing/a.zip");
  ExclusiveFile file;
  const Status failed = file.Open(path);
  EXPECT_EQ("open " + path + ": " + kNoFolder, failed.error());
  EXPECT_FALSE(file.HeldByAnother());
}

}  // namespace
}  // namespace tovrik::platform
