#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#endif

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32  // symbolic links need a privilege on Windows;
                // files_win32_test.cpp has the Windows rename rules
TEST(RenameNoReplaceTest, MovesAFileOrALinkItself) {
  test::TempDir dir;
  const std::string from = dir.Write("app", "old program");
  ASSERT_TRUE(RenameNoReplace(from, dir.Path("app.old_1")).ok());
  EXPECT_FALSE(PathExists(from));
  EXPECT_EQ("old program", dir.Read("app.old_1"));

  // A link is renamed, its target stays where it is.
  const std::string target = dir.Write("target", "kept");
  fs::create_symlink(target, dir.path() / "link");
  ASSERT_TRUE(RenameNoReplace(dir.Path("link"), dir.Path("link.old_1")).ok());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.old_1"));
  EXPECT_EQ("kept", dir.Read("target"));
}

TEST(RenameNoReplaceTest, NeverReplacesWhatIsThere) {
  // Given something at the new name (a file, or a link to nothing), the
  // rename fails and both entries stay as they were.
  test::TempDir dir;
  const std::string from = dir.Write("app", "new");
  dir.Write("taken", "old");
  fs::create_symlink(dir.Path("nowhere"), dir.path() / "dangling");
  for (const char* to : {"taken", "dangling"}) {
    SCOPED_TRACE(to);
    Status r = RenameNoReplace(from, dir.Path(to));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ("rename " + from + ": File exists", r.error());
    EXPECT_EQ("new", dir.Read("app"));
  }
  EXPECT_EQ("old", dir.Read("taken"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
}

#endif  // _WIN32

TEST(RenameNoReplaceTest, AMissingFileIsAnError) {
  test::TempDir dir;
  Status r = RenameNoReplace(dir.Path("absent"), dir.Path("absent.old"));
  EXPECT_FALSE(r.ok());
#ifdef _WIN32
  EXPECT_EQ("rename " + dir.Path("absent") + ": " + Win32ErrorText(2),
            r.error());  // file not found
#else
  EXPECT_EQ("rename " + dir.Path("absent") + ": No such file or directory",
            r.error());
#endif
}

}  // namespace
}  // namespace tovrik::platform
