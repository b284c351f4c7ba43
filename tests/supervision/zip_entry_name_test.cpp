#include "supervision/zip_entry_name.h"

#include <gtest/gtest.h>

namespace tovrik::Zip {
namespace {

using Segments = std::vector<std::string>;

// Names that stay inside the folder become plain segments; "\" separates
// like "/", and empty or "." segments in the middle are dropped. (The names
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
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "name=" << c.name);
    const EntryPath path = ParseEntryName(c.name);
    ASSERT_TRUE(path.success) << path.error;
    EXPECT_EQ(c.segments, path.segments);
    EXPECT_EQ(c.is_folder, path.is_folder);
  }
}

TEST(ZipEntryNameTest, RefusesNamesThatNameNoFile) {
  for (const char* name : {"", ".", "a/.", "//"}) {
    SCOPED_TRACE(testing::Message() << "name=" << name);
    EXPECT_FALSE(ParseEntryName(name).success);
  }
}

}  // namespace
}  // namespace tovrik::Zip
