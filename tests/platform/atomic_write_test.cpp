// WriteFileAtomically: content and permission bits after a rewrite, a new
// file's mode, links, and what a crash or a failing write in the middle of a
// rewrite leaves behind (a child process with a file-size limit stands in
// for a crash and for a full disk).

#include "platform/atomic_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::StartsWith;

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

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a rewrite of `path` with 1 MiB in a child limited to kSizeLimit bytes
// per file; SIGXFSZ kills it mid-write unless `survive` ignores the signal.
test::ChildResult RewriteOverLimit(const std::string& path, bool survive) {
  return test::RunInChild([&] {
    rlimit size{kSizeLimit, kSizeLimit}, core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &core);
    if (survive) ::signal(SIGXFSZ, SIG_IGN);
    WriteFileResult r = WriteFileAtomically(path, std::string(1 << 20, 'x'));
    return r.success ? std::string("written") : r.error;
  });
}

TEST(AtomicWriteTest, ReplacesContentAndKeepsPermissionBits) {
  test::TempDir dir;
  for (mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    std::string path = dir.Write("f", "old content that is longer\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
    WriteFileResult r = WriteFileAtomically(path, "new\n");
    ASSERT_TRUE(r.success) << r.error;
    EXPECT_EQ("", r.error);
    EXPECT_EQ("new\n", dir.Read("f"));
    EXPECT_EQ(mode, ModeOf(path));
    EXPECT_EQ(std::vector<std::string>{"f"}, FilesIn(dir.path()));
  }
}

TEST(AtomicWriteTest, CreatesAMissingFileWithTheUmaskMode) {
  test::TempDir dir;
  mode_t old_mask = ::umask(027);
  WriteFileResult r = WriteFileAtomically(dir.Path("f"), "a\nb\n");
  ::umask(old_mask);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ("a\nb\n", dir.Read("f"));
  EXPECT_EQ(0640u, ModeOf(dir.Path("f")));
}

TEST(AtomicWriteTest, FollowsALinkAndReplacesItsTarget) {
  test::TempDir dir;
  dir.Write("real/f", "old");
  fs::create_symlink(dir.path() / "real" / "f", dir.path() / "link");
  ASSERT_TRUE(WriteFileAtomically(dir.Path("link"), "new").success);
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
  std::vector<std::string> files = FilesIn(dir.path());
  ASSERT_EQ(2u, files.size());
  EXPECT_THAT(files[0], StartsWith(".f.tmp-"));  // the unfinished new file
  EXPECT_EQ(kSizeLimit, fs::file_size(dir.path() / files[0]));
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
  EXPECT_EQ(std::vector<std::string>{"f"}, FilesIn(dir.path()));
}

TEST(AtomicWriteTest, ReadOnlyFolderOrFileGivesTheFailureResult) {
  test::TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  std::string in_ro_folder = dir.Write("ro/f", "old");
  std::string ro_file = dir.Write("rw/f", "old");
  ASSERT_EQ(0, ::chmod(in_ro_folder.c_str(), 0666));
  ASSERT_EQ(0, ::chmod(dir.Path("ro").c_str(), 0555));
  ASSERT_EQ(0, ::chmod(dir.Path("rw").c_str(), 0777));
  ASSERT_EQ(0, ::chmod(ro_file.c_str(), 0444));
  test::ChildResult child = test::RunInChild(
      [&] {
        return WriteFileAtomically(in_ro_folder, "new").error + "|" +
               WriteFileAtomically(ro_file, "new").error;
      },
      {.unprivileged = true});
  EXPECT_THAT(child.output, StartsWith("create " + dir.Path("ro/.f.tmp-")));
  EXPECT_THAT(child.output, EndsWith(": Permission denied|access " + ro_file +
                                     ": Permission denied"));
  EXPECT_EQ("old", dir.Read("ro/f"));
  EXPECT_EQ("old", dir.Read("rw/f"));
  EXPECT_EQ(std::vector<std::string>{"f"}, FilesIn(dir.path() / "rw"));
  ::chmod(dir.Path("ro").c_str(), 0755);  // so that the folder can be removed
}

}  // namespace
}  // namespace tovrik::platform
