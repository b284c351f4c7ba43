#include "platform/folder_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_text.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;

// Given a tree of folders and files with non-ASCII names, a read-only file
// and an empty folder among them, the whole tree goes and its siblings
// stay; removing it again, or anything missing, is no failure.
TEST(FolderTreeTest, RemovesAWholeTree) {
  test::TempDir dir;
  dir.Write("tree/a.txt", "a");
  dir.Write("tree/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt", "euro");
  dir.Write("tree/deep/x/y/z.txt", "z");
  dir.Write("tree/locked.txt", "r");
  fs::create_directories(dir.path() / "tree" / "empty");
  fs::permissions(PathOf(dir.Path("tree/locked.txt")), fs::perms::owner_read);
  dir.Write("sibling.txt", "stays");

  const std::error_code removed = RemoveTree(dir.Path("tree"));
  EXPECT_FALSE(removed) << removed.message();
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_EQ("stays", dir.Read("sibling.txt"));
  for (const char* missing : {"tree", "never/was"}) {
    SCOPED_TRACE(missing);
    const std::error_code again = RemoveTree(dir.Path(missing));
    EXPECT_FALSE(again) << again.message();
  }
}

// A single file at the path is removed too.
TEST(FolderTreeTest, RemovesAFileAtThePath) {
  test::TempDir dir;
  const std::string file = dir.Write("f.txt", "f");
  EXPECT_FALSE(RemoveTree(file));
  EXPECT_FALSE(fs::exists(PathOf(file)));
}

#ifndef _WIN32  // tests/platform/folder_tree_win32_test.cpp has Windows' links
// A link inside the tree, and a link as the path itself, are deleted as
// links: what they point at keeps its content.
TEST(FolderTreeTest, DeletesLinksWithoutEnteringThem) {
  test::TempDir dir;
  dir.Write("outside/keep.txt", "keep");
  dir.Write("tree/a.txt", "a");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/in");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "via");
  EXPECT_FALSE(RemoveTree(dir.Path("tree")));
  EXPECT_FALSE(RemoveTree(dir.Path("via")));
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "via"));
  EXPECT_EQ("keep", dir.Read("outside/keep.txt"));
}
#endif

}  // namespace
}  // namespace tovrik::platform
