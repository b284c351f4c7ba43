// What unpacking costs stays bounded whatever an entry's name holds: open
// descriptors and memory do not grow with the depth of its path, and a name
// the system could not take whole fails its entry with a clear error.

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "package/zip_archive.h"
#include "testing/zip_builder.h"
#include "testing/zip_extraction_fixture.h"

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using ZipBoundsTest = ZipExtractionTest;

constexpr size_t kMaxPathBytes = PATH_MAX - 1;

// "a/a/.../a/", `levels` folders deep.
std::string Chain(size_t levels) {
  std::string name;
  for (size_t i = 0; i < levels; ++i) name += "a/";
  return name;
}

// A relative file name of exactly `bytes` bytes, in folders of 100-byte
// names. REQUIRES: bytes > 200.
std::string NameOfLength(size_t bytes) {
  std::string name;
  while (bytes - name.size() > 200) name += std::string(100, 'd') + "/";
  return name + std::string(bytes - name.size(), 'f');
}

// Descriptors this process holds open, the listing's own not counted.
int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;
}

// The descriptor limit under which this process can open `more`
// descriptors beyond those it holds now, whatever their numbers.
rlim_t LimitAllowing(int more) {
  int fd = 0;
  for (int free = 0;; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ++free == more) break;
  }
  return static_cast<rlim_t>(fd) + 1;
}

// The peak resident set of this process so far, in KiB.
long PeakRssKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lowers this process's descriptor limit to `limit` while it lives: an
// operation that needs more fails with "Too many open files".
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &was_);
    rlimit lower = was_;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &was_); }

 private:
  rlimit was_{};
};

// Given files and folders hundreds of levels deep, reached, left and
// reached again, the whole unpacking runs in a process allowed 64
// descriptors, and none is left open afterwards.
TEST_F(ZipBoundsTest, DescriptorsStayBoundedWhateverTheDepth) {
  for (size_t depth : {100, 900}) {
    SCOPED_TRACE(testing::Message() << "depth=" << depth);
    fs::remove_all(Out());
    const std::string deep = Chain(depth);
    const std::string zip = BuildZip({
        {.name = "top.txt", .data = "top"},
        {.name = deep + "one.txt", .data = "one"},
        {.name = deep + "two.txt", .data = "two"},
        {.name = Chain(depth - 1) + "b/three.txt", .data = "three"},
        {.name = deep + "c/", .data = ""},
        {.name = "side/four.txt", .data = "four"},
        {.name = deep + "five.txt", .data = "five"},
    });
    const int open_before = OpenDescriptors();
    ASSERT_LT(open_before, 32);
    const Status result = [&] {
      ScopedDescriptorLimit limit(LimitAllowing(64 - open_before));
      return Extract(zip);
    }();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(6u, files_);
    EXPECT_EQ(open_before, OpenDescriptors());
    EXPECT_EQ("top", dir_.Read("out/top.txt"));
    EXPECT_EQ("one", dir_.Read("out/" + deep + "one.txt"));
    EXPECT_EQ("two", dir_.Read("out/" + deep + "two.txt"));
    EXPECT_EQ("three", dir_.Read("out/" + Chain(depth - 1) + "b/three.txt"));
    EXPECT_TRUE(fs::is_directory(Out(deep + "c")));
    EXPECT_EQ("four", dir_.Read("out/side/four.txt"));
    EXPECT_EQ("five", dir_.Read("out/" + deep + "five.txt"));
  }
}

// Given a good entry, one whose path the system cannot take and another
// good one, the first is written, the middle one fails the unpacking with
// the reason, and the unpacking ends there as at any entry that cannot be
// written. A path of exactly the longest length is written.
TEST_F(ZipBoundsTest, NamesLongerThanThePathLimitFailTheirEntry) {
  const size_t room = kMaxPathBytes - Out().size() - 1;  // after "out/"
  struct Case {
    const char* what;
    std::string name;
    std::string error;  // "" when the entry is written
  };
  const Case kCases[] = {
      {"the longest path", NameOfLength(room), ""},
      {"one byte longer", NameOfLength(room + 1),
       "create file " + Out() + "/ddd"},
      {"a folder one byte longer", NameOfLength(room + 1) + "/",
       "create folder " + Out() + "/ddd"},
      {"thousands of levels", Chain(3000) + "f", "bytes in 3001 levels"},
      {"a name longer than a folder's name", std::string(NAME_MAX + 1, 'n'),
       "create file " + Out() + "/nnn"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Out());
    const std::string data = c.name.ends_with("/") ? "" : "middle";
    const Status result =
        Extract(BuildZip({{.name = "first.txt", .data = "first"},
                          {.name = c.name, .data = data},
                          {.name = "last.txt", .data = "last"}}));
    EXPECT_EQ("first", dir_.Read("out/first.txt"));
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(3u, files_);
      EXPECT_EQ("middle", dir_.Read("out/" + c.name));
      continue;
    }
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.error(), HasSubstr(c.error));
    EXPECT_THAT(result.error(), HasSubstr("File name too long"));
    EXPECT_EQ(1u, files_);
    EXPECT_FALSE(fs::exists(Out("last.txt")));
  }
}

// The error names the path by its two ends, with its length.
TEST_F(ZipBoundsTest, TooLongPathIsNamedShortly) {
  const std::string name = NameOfLength(kMaxPathBytes - Out().size());
  const std::string full = Out() + "/" + name;
  const Status result = Extract(BuildZip({{.name = name, .data = "x"}}));
  EXPECT_EQ(dir_.Path("archive.zip") + ": create file " + full.substr(0, 120) +
                "..." + full.substr(full.size() - 60) +
                ": File name too long (4096 bytes in " +
                std::to_string(std::count(name.begin(), name.end(), '/') + 1) +
                " levels; a path ends at 4095 bytes)",
            result.error());
  EXPECT_FALSE(fs::exists(Out()));
}

// Given a 60 kB archive whose entry name is 30,000 folders deep, unpacking
// fails that entry at once: no folder of it is made, and memory and
// descriptors stay where they were.
TEST_F(ZipBoundsTest, ThirtyThousandLevelNameCostsLittle) {
  const std::string zip =
      BuildZip({{.name = "first.txt", .data = "first"},
                {.name = Chain(30000) + "f", .data = "deep"},
                {.name = "last.txt", .data = "last"}});
  const int open_before = OpenDescriptors();
  const long rss_before = PeakRssKib();
  const Status result = Extract(zip);
  EXPECT_LT(PeakRssKib() - rss_before, 32 * 1024);
  EXPECT_EQ(open_before, OpenDescriptors());
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error(), HasSubstr(": File name too long (" +
                                        std::to_string(Out().size() + 60002) +
                                        " bytes in 30001 levels;"));
  EXPECT_EQ(1u, files_);
  EXPECT_EQ("first", dir_.Read("out/first.txt"));
  EXPECT_EQ(std::vector<fs::path>{Out("first.txt")},
            std::vector<fs::path>(fs::directory_iterator(Out()),
                                  fs::directory_iterator()));
}

}  // namespace
}  // namespace tovrik::test
