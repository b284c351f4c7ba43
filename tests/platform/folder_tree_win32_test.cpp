#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "testing/folder_link_win32.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;
using test::LinkKind;

// Given a tree holding a link to a folder outside it, the removal never
// enters the link: what it points at keeps its content. The library's own
// remove_all empties the target here (and under Wine then loops forever).
// A junction goes as a link; a Wine Unix link, which Wine cannot delete
// without deleting its target, is left and fails the removal.
TEST(FolderTreeWin32Test, NeverEntersALinkInTheTree) {
  test::TempDir dir;
  dir.Write("outside/keep.txt", "keep");
  dir.Write("tree/a.txt", "a");
  dir.Write("tree/sub/b.txt", "b");
  const LinkKind kind =
      test::MakeFolderLink(dir.Path("tree/in"), dir.Path("outside"));
  if (kind == LinkKind::kNone) GTEST_SKIP() << "no link can be made here";

  const std::error_code removed = RemoveTree(dir.Path("tree"));
  EXPECT_EQ("keep", dir.Read("outside/keep.txt"));
  if (kind == LinkKind::kJunction) {
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  } else {
    EXPECT_TRUE(removed);
    EXPECT_EQ(ERROR_CANT_ACCESS_FILE, removed.value()) << removed.message();
    EXPECT_FALSE(fs::exists(dir.path() / "tree" / "a.txt"));
  }
}

}  // namespace
}  // namespace tovrik::platform
