#include "package/zip_archive.h"

#include <gtest/gtest.h>

#include "platform/path_text.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using Method = ZipEntrySpec::Method;

using ZipArchiveTest = ZipExtractionTest;

// Given stored and DEFLATE files, folder entries and files in folders that
// have no entry of their own, every file gets its bytes and every folder
// is made.
TEST_F(ZipArchiveTest, WritesFilesAndFolders) {
  const std::string big =
      PseudoRandomBytes(7, 300000) + std::string(200000, 'x');
  const std::string zip = BuildZip({
      {.name = "a.txt", .data = "stored text", .method = Method::kStored},
      {.name = "dir/", .data = "", .method = Method::kStored},
      {.name = "dir/big.bin", .data = big},
      {.name = "empty/", .data = "", .method = Method::kStored},
      {.name = "deep/x/y/z.txt", .data = "deep"},
      {.name = "zero.txt", .data = ""},
  });
  const Status result = Extract(zip);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ("", result.error());
  EXPECT_EQ(4u, files_);
  EXPECT_EQ("stored text", dir_.Read("out/a.txt"));
  EXPECT_EQ(big, dir_.Read("out/dir/big.bin"));
  EXPECT_EQ("deep", dir_.Read("out/deep/x/y/z.txt"));
  EXPECT_TRUE(fs::is_regular_file(platform::PathOf(Out("zero.txt"))));
  EXPECT_EQ(0u, fs::file_size(platform::PathOf(Out("zero.txt"))));
  EXPECT_TRUE(fs::is_directory(platform::PathOf(Out("empty"))));
}

// Given a ZIP64 archive, entries with data descriptors and an archive
// comment, the same bytes come out.
TEST_F(ZipArchiveTest, ReadsZip64RecordsAndDataDescriptors) {
  const std::string data = PseudoRandomBytes(3, 70000);
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    const std::string zip = BuildZip(
        {{.name = "d/one.bin", .data = data, .data_descriptor = true},
         {.name = "two.txt",
          .data = "two",
          .method = Method::kStored,
          .data_descriptor = true},
         {.name = "three.txt", .data = "three"}},
        {.zip64 = zip64, .comment = "a comment PK\x05\x06 with a signature"});
    const Status result = Extract(zip);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(data, dir_.Read("out/d/one.bin"));
    EXPECT_EQ("two", dir_.Read("out/two.txt"));
    EXPECT_EQ("three", dir_.Read("out/three.txt"));
  }
}

// The committed archive was made by 7-Zip with Deflate64: its files use
// distances beyond 32 KiB and span several window slides.
TEST_F(ZipArchiveTest, ReadsDeflate64MadeBySevenZip) {
  const std::string fixture = TOVRIK_TEST_DATA "/zip/deflate64.zip";
  const Status result = Zip::ExtractArchive(fixture, Out(), &files_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(3u, files_);
  std::string repeat;
  const std::string block = PseudoRandomBytes(1, 40000);
  for (int i = 0; i < 8; ++i) repeat += block;
  const std::string runs =
      std::string(100000, 'A') + "tail\n" + std::string(70000, 'A');
  struct Expected {
    const char* path;
    const std::string& content;
    size_t size;
    uint32_t crc;
  };
  const std::string hello = "hello, deflate64\n";
  const Expected kFiles[] = {{"data/repeat.bin", repeat, 320000, 0x5a0dd59e},
                             {"data/runs.txt", runs, 170005, 0xe52188d7},
                             {"hello.txt", hello, 17, 0x20b4ac3c}};
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.path);
    const std::string got = dir_.Read(std::string("out/") + e.path);
    EXPECT_EQ(e.size, got.size());
    EXPECT_EQ(e.crc, Crc32(got));
    EXPECT_TRUE(got == e.content);
  }
}

// Given files already in the folder, those the archive holds are replaced
// and the others stay.
TEST_F(ZipArchiveTest, OverwritesItsFilesAndKeepsOthers) {
  dir_.Write("out/a.txt", "an older and much longer content");
  dir_.Write("out/keep/other.txt", "stays");
  const Status result = Extract(BuildZip(
      {{.name = "a.txt", .data = "new"}, {.name = "keep/b.txt", .data = "b"}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ("new", dir_.Read("out/a.txt"));
  EXPECT_EQ("stays", dir_.Read("out/keep/other.txt"));
  EXPECT_EQ("b", dir_.Read("out/keep/b.txt"));
}

// An archive without entries succeeds and creates no folder at all.
TEST_F(ZipArchiveTest, EmptyArchiveCreatesNothing) {
  const std::string archive = dir_.Write("archive.zip", BuildZip({}));
  const std::string folder = dir_.Path("parent/out");
  const Status result = Zip::ExtractArchive(archive, folder, &files_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(0u, files_);
  EXPECT_TRUE(Tree().empty());
}

#ifndef _WIN32  // links and permission bits as POSIX systems have them
// The extraction folder and its missing parents are made; a link above the
// folder is the caller's own path and is followed.
TEST_F(ZipArchiveTest, CreatesTheFolderAndFollowsLinksAboveIt) {
  fs::create_directory(platform::PathOf(dir_.Path("real")));
  fs::create_directory_symlink(dir_.Path("real"), dir_.Path("via"));
  const std::string archive =
      dir_.Write("archive.zip", BuildZip({{.name = "f.txt", .data = "f"}}));
  const Status result = Zip::ExtractArchive(archive, dir_.Path("via/a/b"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ("f", dir_.Read("real/a/b/f.txt"));
}

// A file entry gets its Unix permission bits (never setuid, setgid or
// sticky), also over an existing file; without recorded bits a new file
// gets the default of 0666 less the umask.
TEST_F(ZipArchiveTest, AppliesUnixPermissionBits) {
  dir_.Write("out/existing", "old");
  fs::permissions(Out("existing"),
                  fs::perms::owner_read | fs::perms::owner_write);
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  const Status result = Extract(BuildZip({
      {.name = "run.sh", .data = "#!/bin/sh\n", .unix_mode = 0100755},
      {.name = "secret", .data = "s", .unix_mode = 0100600},
      {.name = "setuid", .data = "u", .unix_mode = 0106755},
      {.name = "existing", .data = "new", .unix_mode = 0100750},
      {.name = "plain", .data = "p"},
  }));
  ASSERT_TRUE(result.ok()) << result.error();
  struct Case {
    const char* name;
    mode_t want;
  };
  const Case kCases[] = {{"run.sh", 0755},
                         {"secret", 0600},
                         {"setuid", 0755},
                         {"existing", 0750},
                         {"plain", 0666 & ~umask_now}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    ASSERT_EQ(0, ::stat(Out(c.name).c_str(), &st));
    EXPECT_EQ(c.want, st.st_mode & 07777);
  }
}
#endif

}  // namespace
}  // namespace tovrik::test
