// Entries must never land outside the extraction folder, whatever their
// names say and whatever links the folder holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>

#include "package/zip_archive.h"
#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using ZipSafetyTest = ZipExtractionTest;

std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Given a harmless entry and then one whose name escapes (or, with "\" as a
// separator, would escape on some system), the unpacking fails at the
// second, the first stays written, and nothing appears outside the folder.
TEST_F(ZipSafetyTest, RefusesNamesThatLeaveTheFolder) {
  const std::string abs = dir_.Path("abs-evil.txt");
  const std::string kOutside = "would land outside the extraction folder";
  struct Case {
    std::string name;
    std::string error;
  };
  const Case kCases[] = {
      {"../evil.txt", kOutside},
      {"sub/../../evil.txt", kOutside},
      {"./../evil.txt", kOutside},
      {"sub//..//../evil.txt", kOutside},
      {"a/b/../../../evil.txt", kOutside},
      {"a/../b/../..", kOutside},
      {abs, kOutside},
      {"..\\evil.txt", kOutside},
      {"sub\\..\\..\\evil.txt", kOutside},
      {"a\\b\\..\\..\\..\\evil.txt", kOutside},
      {WithBackslashes(abs), kOutside},
      {"\\\\server\\share\\evil.txt", kOutside},
      {"//server/share/evil.txt", kOutside},
      {"C:\\evil.txt", kOutside},
      {"C:evil.txt", kOutside},
      {"c:/evil.txt", kOutside},
      {std::string("evil\0.txt", 9), "NUL byte"},
      {std::string("sub/\0/evil.txt", 14), "NUL byte"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "name=" << c.name);
    ASSERT_FALSE(platform::RemoveTree(Out()));
    const Status result =
        Extract(BuildZip({{.name = "first.txt", .data = "first"},
                          {.name = c.name, .data = "evil"}}));
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error(), HasSubstr(c.error));
    EXPECT_EQ(1u, files_);
    EXPECT_EQ("first", dir_.Read("out/first.txt"));
    EXPECT_EQ(std::vector<std::string>{}, OutsideOut());
    EXPECT_EQ((std::vector<std::string>{"out", "out/first.txt"}), Tree());
  }
}

#ifndef _WIN32  // POSIX links; tests/package/zip_archive_win32_test.cpp
                // has reparse points
// Given names whose ".." segments come back inside, each entry is written
// where its name resolves to without looking at the disk: a link on the way
// that leads outside is never taken.
TEST_F(ZipSafetyTest, WritesNamesWhoseDotDotStaysInside) {
  fs::create_directories(platform::PathOf(dir_.Path("outside")));
  fs::create_directories(platform::PathOf(Out()));
  fs::create_directory_symlink(dir_.Path("outside/deep"), Out("link"));
  fs::create_directories(platform::PathOf(dir_.Path("outside/deep")));
  const Status result = Extract(BuildZip({
      {.name = "a/../b", .data = "b"},
      {.name = "a/b/../../c", .data = "c"},
      {.name = "x\\y\\..\\z", .data = "z"},
      {.name = "link/../d", .data = "d"},
  }));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(4u, files_);
  EXPECT_EQ("b", dir_.Read("out/b"));
  EXPECT_EQ("c", dir_.Read("out/c"));
  EXPECT_EQ("z", dir_.Read("out/x/z"));
  EXPECT_EQ("d", dir_.Read("out/d"));
  EXPECT_EQ((std::vector<std::string>{"outside", "outside/deep"}),
            OutsideOut());
  EXPECT_EQ(
      (std::vector<std::string>{"out", "out/b", "out/c", "out/d", "out/link",
                                "out/x", "out/x/z", "outside", "outside/deep"}),
      Tree());
}

// Given a link inside the folder that points outside, an entry below it
// fails instead of being written through the link.
TEST_F(ZipSafetyTest, NeverWritesThroughAFolderLink) {
  fs::create_directories(platform::PathOf(dir_.Path("outside")));
  fs::create_directories(platform::PathOf(Out()));
  fs::create_directory_symlink(dir_.Path("outside"), Out("link"));
  const Status result =
      Extract(BuildZip({{.name = "link/evil.txt", .data = "evil"}}));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("is a link, which is never followed"));
  EXPECT_TRUE(fs::is_empty(platform::PathOf(dir_.Path("outside"))));
}

// Given a link at a file entry's own place, the link gives way to the file
// and whatever it points at keeps its bytes.
TEST_F(ZipSafetyTest, ReplacesALinkAtAFilesPlaceWithoutFollowingIt) {
  dir_.Write("outside/target.txt", "keep");
  struct Case {
    const char* what;
    std::string target;
  };
  const Case kCases[] = {
      {"link to a file", dir_.Path("outside/target.txt")},
      {"link to a folder", dir_.Path("outside")},
      {"dangling link", dir_.Path("outside/none.txt")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(platform::PathOf(Out()));
    fs::create_directories(platform::PathOf(Out()));
    fs::create_symlink(c.target, Out("file.txt"));
    const Status result =
        Extract(BuildZip({{.name = "file.txt", .data = "new"}}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(fs::is_symlink(platform::PathOf(Out("file.txt"))));
    EXPECT_EQ("new", dir_.Read("out/file.txt"));
    EXPECT_EQ("keep", dir_.Read("outside/target.txt"));
    EXPECT_EQ((std::vector<std::string>{"outside", "outside/target.txt"}),
              OutsideOut());
  }
}
#endif

// A link entry is written as a plain file holding the link's target, so a
// later entry cannot reach through it.
TEST_F(ZipSafetyTest, WritesLinkEntriesAsPlainFiles) {
  fs::create_directories(platform::PathOf(dir_.Path("outside")));
  const Status result = Extract(BuildZip({
      {.name = "lnk", .data = "../outside", .unix_mode = 0120777},
      {.name = "lnk/evil.txt", .data = "evil"},
  }));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("out/lnk"));
  EXPECT_EQ(1u, files_);
  EXPECT_FALSE(fs::is_symlink(platform::PathOf(Out("lnk"))));
  EXPECT_TRUE(fs::is_regular_file(platform::PathOf(Out("lnk"))));
  EXPECT_EQ("../outside", dir_.Read("out/lnk"));
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(0, ::stat(Out("lnk").c_str(), &st));
  EXPECT_EQ(0u, st.st_mode & 0111) << "a link's 0777 is not a file's mode";
#endif
  EXPECT_TRUE(fs::is_empty(dir_.path() / "outside"));
}

#ifndef _WIN32
// A FIFO planted at a file's place is refused without blocking.
TEST_F(ZipSafetyTest, RefusesAnythingButAPlainFileAtAFilesPlace) {
  fs::create_directories(platform::PathOf(Out()));
  ASSERT_EQ(0, ::mkfifo(Out("pipe").c_str(), 0644));
  const Status result = Extract(BuildZip({{.name = "pipe", .data = "data"}}));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("pipe"));
}
#endif

}  // namespace
}  // namespace tovrik::test
