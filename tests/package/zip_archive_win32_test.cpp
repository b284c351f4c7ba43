// Unpacking on Windows: UTF-8 entry names become the same names in UTF-16,
// paths past MAX_PATH work up to the system's limit, and reparse points
// below the extraction folder are never followed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "package/zip_archive.h"
#include "platform/wide_text_win32.h"
#include "testing/folder_link_win32.h"
#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using ZipWin32Test = ZipExtractionTest;

// The content of the file at the wide path `path`, read with the "\\?\"
// prefix (which takes no "/"); "<missing>" when it cannot be opened.
std::string ReadWide(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  const HANDLE file =
      CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[256];
  DWORD n = 0;
  std::string content;
  while (ReadFile(file, buf, sizeof(buf), &n, nullptr) && n > 0) {
    content.append(buf, n);
  }
  CloseHandle(file);
  return content;
}

// Given entry names in UTF-8 with letters outside ASCII (two-, three- and
// four-byte sequences), each file carries exactly the UTF-16 name.
TEST_F(ZipWin32Test, WritesUtf8NamesAsTheirUtf16Names) {
  const Status result = Extract(BuildZip({
      {.name = "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt", .data = "euro"},
      {.name = "\xF0\x9F\x98\x80.txt", .data = "smile"},
  }));
  ASSERT_TRUE(result.ok()) << result.error();
  const std::wstring out = platform::Widen(Out());
  EXPECT_EQ("euro", ReadWide(out + L"\\d\u00e9j\u00e0\\\u20ac.txt"));
  EXPECT_EQ("smile", ReadWide(out + L"\\\U0001F600.txt"));
  EXPECT_EQ((std::vector<std::string>{"out", "out/d\xC3\xA9j\xC3\xA0",
                                      "out/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt",
                                      "out/\xF0\x9F\x98\x80.txt"}),
            Tree());
}

// Given paths far past MAX_PATH, they are written up to the system's limit
// of 32766 UTF-16 units; a longer one fails before any of it is made.
TEST_F(ZipWin32Test, WritesLongPathsUpToTheLimit) {
  std::string long_name;
  for (int i = 0; i < 4; ++i) long_name += std::string(100, 'd') + "/";
  long_name += "f.txt";
  std::string too_long;
  while (too_long.size() < 33000) too_long += std::string(200, 'e') + "/";
  too_long += "f.txt";
  const Status result =
      Extract(BuildZip({{.name = long_name, .data = "long"},
                        {.name = too_long, .data = "too long"}}));
  EXPECT_EQ("long", ReadWide(platform::Widen(Out() + "/" + long_name)));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr("UTF-16 units in "));
  EXPECT_THAT(result.error(), HasSubstr("a path ends at 32766 UTF-16 units"));
  EXPECT_FALSE(
      fs::exists(fs::path(platform::Widen(Out())) / std::wstring(200, L'e')));
}

// Given a link below the extraction folder to a folder outside it, an
// entry below the link fails instead of being written through it.
TEST_F(ZipWin32Test, NeverWritesThroughAFolderLink) {
  dir_.Write("outside/keep.txt", "keep");
  fs::create_directories(fs::path(platform::Widen(Out())));
  if (MakeFolderLink(Out("link"), dir_.Path("outside")) == LinkKind::kNone) {
    GTEST_SKIP() << "no link can be made here";
  }
  const Status result =
      Extract(BuildZip({{.name = "ok.txt", .data = "ok"},
                        {.name = "link/x/evil.txt", .data = "evil"}}));
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(),
              HasSubstr("link: is a link, which is never followed"));
  EXPECT_EQ("ok", dir_.Read("out/ok.txt"));
  EXPECT_EQ((std::vector<std::string>{"outside", "outside/keep.txt"}),
            OutsideOut());
}

// Given a junction at a file entry's own place, the junction gives way to
// the file and the folder it pointed at keeps its content. Wine cannot
// make a reparse point, and its Unix links cannot be deleted as links.
TEST_F(ZipWin32Test, ReplacesAJunctionAtAFilesPlace) {
  dir_.Write("outside/keep.txt", "keep");
  fs::create_directories(fs::path(platform::Widen(Out())));
  const LinkKind kind = MakeFolderLink(Out("file.txt"), dir_.Path("outside"));
  if (kind != LinkKind::kJunction) {
    GTEST_SKIP() << "no junction can be made here";
  }
  const Status result =
      Extract(BuildZip({{.name = "file.txt", .data = "new"}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ("new", dir_.Read("out/file.txt"));
  EXPECT_EQ((std::vector<std::string>{"outside", "outside/keep.txt"}),
            OutsideOut());
}

}  // namespace
}  // namespace tovrik::test
