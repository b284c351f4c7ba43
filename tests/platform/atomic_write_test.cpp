// WriteFileAtomically: content after a rewrite and a new file on both
// systems; on POSIX systems also permission bits, a new file's mode, links,
// what a crash or a failing write in the middle of a rewrite leaves behind
// (a child process with a file-size limit stands in for a crash and for a
// full disk) and that the next rewrite removes it, and the rewrite in place
// in a folder that may not be written (run as "nobody", since root passes
// every permission check). The Windows forms are in
// atomic_write_win32_test.cpp.

#include "platform/atomic_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_text.h"
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/child_process.h"
#endif

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::StartsWith;

TEST(AtomicWriteTest, ReplacesTheWholeContentAndLeavesOnlyTheFile) {
  // Given old content longer, shorter or absent, the file holds exactly
  // the new bytes after each rewrite, and no new file stays beside it.
  const std::string kContents[] = {"", "new\r\n", std::string(1 << 20, 'x'),
                                   "a\nb", std::string(3, '\0')};
  test::TempDir dir;
  const std::string path = dir.Write("f", "old content\n");
  for (const std::string& content : kContents) {
    SCOPED_TRACE(content.size());
    Status r = WriteFileAtomically(path, content);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(content == dir.Read("f"));
    EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
  }
  // A missing file is made.
  ASSERT_TRUE(WriteFileAtomically(dir.Path("g"), "g\n").ok());
  EXPECT_EQ("g\n", dir.Read("g"));
  EXPECT_EQ((std::vector<std::string>{"f", "g"}), dir.Names());
}

TEST(AtomicWriteTest, MissingFolderFailsAndMakesNothing) {
  test::TempDir dir;
  Status r = WriteFileAtomically(dir.Path("missing/f"), "new");
  const fs::path temp_start = dir.path() / "missing" / ".f.tmp-";
  EXPECT_THAT(r.error(), StartsWith("create " + TextOf(temp_start)));
  EXPECT_TRUE(dir.Names().empty());
}

#ifndef _WIN32

constexpr rlim_t kSizeLimit = 64 * 1024;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
  return st.st_mode & 07777;
}

// `content`, cut short where it is long, so that a failure stays readable.
std::string Shown(const std::string& content) {
  if (content.size() <= 64) return content;
  return content.substr(0, 32) + "... (" + std::to_string(content.size()) +
         " bytes)";
}

// Runs a rewrite of `path` with 1 MiB in a child limited to kSizeLimit bytes
// per file; SIGXFSZ kills it mid-write unless `survive` ignores the signal.
test::ChildResult RewriteOverLimit(const std::string& path, bool survive,
                                   test::ChildOptions options = {}) {
  return test::RunInChild(
      [&] {
        rlimit size{kSizeLimit, kSizeLimit}, core{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::setrlimit(RLIMIT_CORE, &core);
        if (survive) ::signal(SIGXFSZ, SIG_IGN);
        Status r = WriteFileAtomically(path, std::string(1 << 20, 'x'));
        return r.ok() ? std::string("written") : r.error();
      },
      options);
}

// The id of a process that has ended and been reaped.
pid_t EndedProcessId() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

constexpr uid_t kNobody = 65534;

// A folder that "nobody" may not write, holding `name` with `content`,
// owned by "nobody" with `mode`; the caller makes the folder writable again.
std::string FileInLockedFolder(const test::TempDir& dir, const char* name,
                               std::string_view content, mode_t mode) {
  EXPECT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  std::string path = dir.Write(std::string("ro/") + name, content);
  EXPECT_EQ(0, ::chown(path.c_str(), kNobody, kNobody));
  EXPECT_EQ(0, ::chmod(path.c_str(), mode));
  EXPECT_EQ(0, ::chmod(dir.Path("ro").c_str(), 0555));
  return path;
}

TEST(AtomicWriteTest, ReplacesContentAndKeepsPermissionBits) {
  test::TempDir dir;
  for (mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    std::string path = dir.Write("f", "old content that is longer\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
    Status r = WriteFileAtomically(path, "new\n");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ("new\n", dir.Read("f"));
    EXPECT_EQ(mode, ModeOf(path));
    EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
  }
}

TEST(AtomicWriteTest, CreatesAMissingFileWithTheUmaskMode) {
  test::TempDir dir;
  mode_t old_mask = ::umask(027);
  Status r = WriteFileAtomically(dir.Path("f"), "a\nb\n");
  ::umask(old_mask);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ("a\nb\n", dir.Read("f"));
  EXPECT_EQ(0640u, ModeOf(dir.Path("f")));
}

TEST(AtomicWriteTest, FollowsALinkAndReplacesItsTarget) {
  test::TempDir dir;
  dir.Write("real/f", "old");
  fs::create_symlink(dir.path() / "real" / "f", dir.path() / "link");
  ASSERT_TRUE(WriteFileAtomically(dir.Path("link"), "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ("new", dir.Read("real/f"));
}

TEST(AtomicWriteTest, CrashInTheMiddleLeavesTheOldFileWhole) {
  // Given a process killed while it writes the new content, the old file
  // must still be there, whole; only the unfinished new file is partial.
  test::TempDir dir;
  std::string path = dir.Write("f", "old\n");
  test::ChildResult child = RewriteOverLimit(path, /*survive=*/false);
  ASSERT_EQ(SIGXFSZ, child.signal) << child.output;
  EXPECT_EQ("old\n", Shown(dir.Read("f")));
  std::vector<std::string> files = dir.Names();
  ASSERT_EQ(2u, files.size());
  EXPECT_THAT(files[0], StartsWith(".f.tmp-"));  // the unfinished new file
  EXPECT_EQ(kSizeLimit, fs::file_size(dir.path() / files[0]));
  // The next rewrite removes what the ended writer left.
  ASSERT_TRUE(WriteFileAtomically(path, "new\n").ok());
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
}

TEST(AtomicWriteTest, RewriteRemovesOnlyNewFilesOfEndedWriters) {
  // Given files named like new files of this file by ended, running and
  // unknown writers, and others, a rewrite removes those of ended writers.
  test::TempDir dir;
  std::string path = dir.Write("f", "old");
  const std::string ended = std::to_string(EndedProcessId());
  const std::string kRemoved[] = {".f.tmp-" + ended + "-0",
                                  ".f.tmp-" + ended + "-17"};
  const std::string kKept[] = {
      ".f.tmp-1-0",                                    // init runs
      ".f.tmp-" + std::to_string(::getppid()) + "-3",  // a running writer
      ".f.tmp-" + std::to_string(::getpid()) + "-9",   // this process
      ".f.tmp-" + ended,
      ".f.tmp-" + ended + "-",  // not our names
      ".f.tmp-" + ended + "-x",
      ".f.tmp--" + ended + "-1",
      ".f.tmp-0-1",
      ".g.tmp-" + ended + "-0",  // another file's
      "f.tmp-" + ended + "-0",
  };
  for (const std::string& name : kRemoved) dir.Write(name, "partial");
  for (const std::string& name : kKept) dir.Write(name, "partial");
  ASSERT_TRUE(WriteFileAtomically(path, "new").ok());
  std::vector<std::string> want(std::begin(kKept), std::end(kKept));
  want.push_back("f");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, dir.Names());
  EXPECT_EQ("new", dir.Read("f"));
}

TEST(AtomicWriteTest, WriteFailingMidwayReportsAndRemovesTheNewFile) {
  // Given a write that fails when the size limit (a full disk) is reached,
  // the result names the failure and the folder holds the old file only.
  test::TempDir dir;
  std::string path = dir.Write("f", "old\n");
  test::ChildResult child = RewriteOverLimit(path, /*survive=*/true);
  ASSERT_EQ(0, child.exit_code);
  EXPECT_THAT(Shown(child.output), StartsWith("write " + dir.Path(".f.tmp-")));
  EXPECT_THAT(Shown(child.output), EndsWith(": File too large"));
  EXPECT_EQ("old\n", Shown(dir.Read("f")));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names());
}

TEST(AtomicWriteTest, ReadOnlyFileOrMissingFileInReadOnlyFolderFails) {
  test::TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  std::string ro_file = dir.Write("rw/f", "old");
  ASSERT_EQ(0, ::chmod(dir.Path("rw").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(ro_file.c_str(), 0444));
  fs::create_directory(dir.path() / "ro");
  ASSERT_EQ(0, ::chmod(dir.Path("ro").c_str(), 0555));
  test::ChildResult child = test::RunInChild(
      [&] {
        return WriteFileAtomically(dir.Path("ro/f"), "new").error() + "|" +
               WriteFileAtomically(ro_file, "new").error();
      },
      {.unprivileged = true});
  EXPECT_THAT(child.output, StartsWith("create " + dir.Path("ro/.f.tmp-")));
  EXPECT_THAT(child.output, EndsWith(": Permission denied|access " + ro_file +
                                     ": Permission denied"));
  EXPECT_EQ("old", dir.Read("rw/f"));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names("rw"));
  EXPECT_TRUE(dir.Names("ro").empty());
  ::chmod(dir.Path("ro").c_str(), 0755);  // so that the folder can be removed
}

TEST(AtomicWriteTest, FolderThatMayNotBeWrittenGetsTheFileRewrittenInPlace) {
  // Given a file its user may write in a folder that user may not, longer
  // and shorter content replaces the old, and the file keeps its inode,
  // owner and mode; nothing else appears in the folder.
  test::TempDir dir;
  std::string path = FileInLockedFolder(dir, "f", "old content\n", 0640);
  struct stat before;
  ASSERT_EQ(0, ::stat(path.c_str(), &before));
  const std::string kLonger(100000, 'l');
  test::ChildResult child = test::RunInChild(
      [&] {
        Status longer = WriteFileAtomically(path, kLonger);
        std::string seen =
            longer.ok() ? Shown(dir.Read("ro/f")) : longer.error();
        Status shorter = WriteFileAtomically(path, "new\n");
        return seen + "|" + (shorter.ok() ? dir.Read("ro/f") : shorter.error());
      },
      {.unprivileged = true});
  EXPECT_EQ(Shown(kLonger) + "|new\n", child.output);
  struct stat after;
  ASSERT_EQ(0, ::stat(path.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(kNobody, after.st_uid);
  EXPECT_EQ(0640u, after.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names("ro"));
  ::chmod(dir.Path("ro").c_str(), 0755);
}

TEST(AtomicWriteTest, InPlaceRewriteThatFindsNoRoomLeavesTheOldContent) {
  // Given a rewrite in place that would grow the file past the size limit
  // (a full disk), the room is refused before a byte of the file changes.
  test::TempDir dir;
  std::string path = FileInLockedFolder(dir, "f", "old\n", 0644);
  test::ChildResult child =
      RewriteOverLimit(path, /*survive=*/true, {.unprivileged = true});
  EXPECT_EQ("allocate " + path + ": File too large", Shown(child.output));
  EXPECT_EQ("old\n", Shown(dir.Read("ro/f")));
  EXPECT_EQ(std::vector<std::string>{"f"}, dir.Names("ro"));
  ::chmod(dir.Path("ro").c_str(), 0755);
}

#endif  // _WIN32

}  // namespace
}  // namespace tovrik::platform
