#include "package/zip_entry_name.h"

#include <gtest/gtest.h>

namespace tovrik::Zip {
namespace {

using Segments = std::vector<std::string>;

// Names that stay inside the folder become plain segments; "\" separates
// like "/", empty or "." segments are dropped, and ".." takes back the
// segment before it. (The names
// that would leave the folder are in zip_archive_safety_test.cpp.)
TEST(ZipEntryNameTest, SplitsNamesIntoPlainSegments) {
  struct Case {
    std::string name;
    Segments segments;
    bool is_folder;
  };
  const Case kCases[] = {
      {"a.txt", {"a.txt"}, false},
      {"a/b/c.txt", {"a", "b", "c.txt"}, false},
      {"a\\b\\c.txt", {"a", "b", "c.txt"}, false},
      {"./a//./b", {"a", "b"}, false},
      {"dir/", {"dir"}, true},
      {"dir\\", {"dir"}, true},
      {"./", {}, true},
      {"..a/b..", {"..a", "b.."}, false},
      {"...", {"..."}, false},
      {"ab:c", {"ab:c"}, false},
      {"1:/x", {"1:", "x"}, false},
      {"a/../b", {"b"}, false},
      {"a/b/../../c", {"c"}, false},
      {"a\\b\\..\\c", {"a", "c"}, false},
      {"a/./../b/", {"b"}, true},
      {"a/../", {}, true},
      {"a/b/../", {"a"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "name=" << c.name);
    const Result<EntryPath> path = ParseEntryName(c.name);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(c.segments, path->segments);
    EXPECT_EQ(c.is_folder, path->is_folder);
  }
}

// A file entry must end in a file's name; a trailing "." or ".." names a
// folder even where it stays inside.
TEST(ZipEntryNameTest, RefusesNamesThatNameNoFile) {
  for (const char* name : {"", ".", "a/.", "a/..", "a/b/..", "a/./.."}) {
    SCOPED_TRACE(testing::Message() << "name=" << name);
    const Result<EntryPath> path = ParseEntryName(name);
    EXPECT_FALSE(path.ok());
    EXPECT_EQ("names no file", path.error());
  }
}

}  // namespace
}  // namespace tovrik::Zip
