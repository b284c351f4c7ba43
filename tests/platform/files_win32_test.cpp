/*
 * Runs the platform file functions against real files in a fresh temporary folder per test, mostly
 * under UTF-8 names, so that the conversion to Windows' wide paths is exercised as well. Results
 * are checked with ASSERT before they are dereferenced. Failures are compared as whole texts, made
 * of operation, path and the system's own message from Win32ErrorText, so the checks do not depend
 * on the system's language.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/random_access_file.h"
#include "platform/wide_text_win32.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

// Every path below holds non-ASCII letters (the folder and the names).
TEST(FilesWin32Test, ReadsSizesAndTellsKinds) {
  test::TempDir dir;
  // A hex escape takes in every hex digit after it, so a name with a letter from a to f right
  // after an escape needs its literal split there. The CRLF shows that reading translates no line
  // ends.
  const std::string file =
      dir.Write("d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt", "line one\r\nline two");
  Result<std::string> whole = ReadWholeFile(file);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ("line one\r\nline two", *whole);
  EXPECT_EQ("line", ReadFileStart(file, 4).value());
  Result<uint64_t> size = FileSize(file);
  ASSERT_TRUE(size.ok()) << size.error();
  // 8 + 2 + 8 bytes: both characters of the line end count.
  EXPECT_EQ(18u, *size);

  struct Case {
    std::string path;
    bool file, folder, exists;
  };
  const Case kCases[] = {
      {file, true, false, true},
      {dir.Path("d\xC3\xA9j\xC3\xA0"), false, true, true},
      {dir.Path("absent"), false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.file, IsRegularFile(c.path));
    EXPECT_EQ(c.folder, IsDirectory(c.path));
    EXPECT_EQ(c.exists, PathExists(c.path));
  }
  const std::string missing = dir.Path("absent");
  EXPECT_EQ("open " + missing + ": " + Win32ErrorText(ERROR_FILE_NOT_FOUND),
            ReadWholeFile(missing).error());
  EXPECT_EQ("stat " + missing + ": " + Win32ErrorText(ERROR_FILE_NOT_FOUND),
            FileSize(missing).error());
}

TEST(FilesWin32Test, RenameNeverReplaces) {
  test::TempDir dir;
  const std::string from = dir.Write("n\xC3\xA9w", "new");
  const std::string taken = dir.Write("taken", "old");
  Status refused = RenameNoReplace(from, taken);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ("rename " + from + ": " + Win32ErrorText(ERROR_ALREADY_EXISTS),
            refused.error());
  EXPECT_EQ("old", dir.Read("taken"));

  // The same source is used again, so this also shows that the refused rename left it in place.
  Status moved = RenameNoReplace(from, dir.Path("m\xC3\xB6ved"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ("new", dir.Read("m\xC3\xB6ved"));
  EXPECT_FALSE(PathExists(from));
}

TEST(FilesWin32Test, CreationTimeOfAFolderAndOfNothing) {
  test::TempDir dir;
  const auto before = std::chrono::system_clock::now();
  const std::string folder = dir.Path("v\xC3\xA9rsion");
  // Made by the system call itself, so CreationTime has to find a name that this library's file
  // functions did not write.
  ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
  Result<FileCreation> made = CreationTime(folder);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made->is_birth_time);
  // The slack on both sides allows for a file-system clock that is coarser than the system clock.
  EXPECT_GE(made->time, before - std::chrono::seconds(2));
  EXPECT_LE(made->time,
            std::chrono::system_clock::now() + std::chrono::seconds(2));

  const std::string missing = dir.Path("absent");
  Result<FileCreation> none = CreationTime(missing);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ("open " + missing + ": " + Win32ErrorText(ERROR_FILE_NOT_FOUND),
            none.error());
}

// Reads at any offset, shorter at the end, nothing past it; a folder is
// not a file to read.
TEST(FilesWin32Test, RandomAccessReadsAtOffsets) {
  test::TempDir dir;
  const std::string path = dir.Write("\xC3\xA4rchive.zip", "0123456789");
  Result<std::unique_ptr<RandomAccessFile>> opened =
      RandomAccessFile::Open(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const RandomAccessFile& file = **opened;
  EXPECT_EQ(10u, file.size());
  struct Case {
    uint64_t offset;
    size_t len;
    std::string want;
  };
  const Case kCases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {8, 5, "89"}, {10, 3, ""}, {50, 1, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.len);
    // The buffer has the full length asked for, and is then cut to the count returned: 5 bytes at
    // offset 8 of 10 give 2, "89". At or past the end the read succeeds with 0.
    std::string out(c.len, '\0');
    Result<size_t> got = file.ReadAt(c.offset, out.data(), c.len);
    ASSERT_TRUE(got.ok()) << got.error();
    out.resize(*got);
    EXPECT_EQ(c.want, out);
  }
  EXPECT_FALSE(RandomAccessFile::Open(dir.Path()).ok());
}

}  // namespace
}  // namespace tovrik::platform
