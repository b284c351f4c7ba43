#include "supervision/version_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "config/logger_helper.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace tovrik::VersionFolders {
namespace {

using Names = std::vector<std::string>;

// v1 oldest ... v4 newest, listed in an order unlike their age.
std::vector<Folder> FourVersions() {
  using std::chrono::seconds;
  const std::chrono::system_clock::time_point t0{seconds(1'700'000'000)};
  return {{"v3", t0 + seconds(3)},
          {"v1", t0 + seconds(1)},
          {"v4", t0 + seconds(4)},
          {"v2", t0 + seconds(2)}};
}

TEST(VersionFoldersTest, SelectForDeletionKeepsTheNewestAndTheCurrent) {
  struct Case {
    int32_t retention;
    std::string current;
    Names doomed;  // newest first
  };
  const Case kCases[] = {
      {3, "v3", {"v1"}},  // current is the second newest
      {3, "v1", {"v2"}},  // current is the oldest: it and two newest
      {3, "", {"v1"}},    // no current: the three newest
      {3, "v9", {"v1"}},  // current names no folder
      {3, "V4", {"v1"}},  // names compare case-sensitively
      {1, "v2", {"v4", "v3", "v1"}},
      {1, "", {"v3", "v2", "v1"}},
      {2, "v4", {"v2", "v1"}},
      {4, "v1", {}},
      {9, "", {}},
      {0, "v1", {}},
      {-1, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "retention=" << c.retention << " current=" << c.current);
    EXPECT_EQ(c.doomed,
              SelectForDeletion(FourVersions(), c.retention, c.current));
  }
}

TEST(VersionFoldersTest, EqualCreationTimesKeepListingOrder) {
  const std::chrono::system_clock::time_point t{std::chrono::seconds(5)};
  std::vector<Folder> listed = {{"b", t}, {"c", t}, {"a", t}, {"old", {}}};
  EXPECT_EQ((Names{"a", "old"}), SelectForDeletion(listed, 2, ""));
  EXPECT_EQ((Names{"c", "old"}), SelectForDeletion(listed, 2, "a"));
  EXPECT_EQ((Names{}), SelectForDeletion({}, 3, "v1"));
}

TEST(VersionFoldersTest, PruneDeletesRealFoldersBeyondRetention) {
  test::TempDir dir;
  test::RecordingLog log;
  const std::string base = dir.Path("web");
  for (const char* v : {"v1", "v2", "v3", "v4"}) {
    dir.Write(std::string("web/") + v + "/app", v);
    // File-system clocks tick coarsely; keep the ages apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  dir.Write("web/notes.txt", "not a version");

  Prune(base, 2, "v1", "web", LoggerHelper::GetLogger("ProcessDownloader"));

  EXPECT_TRUE(dir.Exists("web/v1/app"));
  EXPECT_TRUE(dir.Exists("web/v4/app"));
  EXPECT_FALSE(dir.Exists("web/v3"));
  EXPECT_FALSE(dir.Exists("web/v2"));
  EXPECT_TRUE(dir.Exists("web/notes.txt"));
  EXPECT_EQ((Names{"Deleting old version v3 for web",
                   "Deleting old version v2 for web"}),
            log.Messages("ProcessDownloader"));

  // A base folder that does not exist: nothing happens, nothing is logged.
  Prune(dir.Path("absent"), 1, "", "web",
        LoggerHelper::GetLogger("ProcessDownloader"));
  EXPECT_EQ(2u, log.Records().size());
}

}  // namespace
}  // namespace tovrik::VersionFolders
