// Downloads that get as far as unpacking: these need the ZIP reader behind
// Zip::ExtractArchive, and fail while it is not there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "platform/path_text.h"
#include "supervision/download_fixture.h"
#include "supervision/process_downloader.h"
#include "testing/current_dir.h"
#include "testing/zip_builder.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::DownloadTest;

// The UTC time a "YYYYMMDD-HHMMSS" version stamp names.
std::time_t UtcStampTime(const std::string& stamp) {
  auto field = [&](size_t at, size_t n) {
    return std::stoi(stamp.substr(at, n));
  };
  using namespace std::chrono;
  const sys_days day = year(field(0, 4)) / field(4, 2) / field(6, 2);
  return system_clock::to_time_t(day + hours(field(9, 2)) +
                                 minutes(field(11, 2)) + seconds(field(13, 2)));
}

test::ZipEntrySpec Entry(std::string name, std::string data) {
  test::ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.unix_mode = 0100644;  // not executable as unpacked
  return e;
}

#ifndef _WIN32
bool IsExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}
#endif

class ExtractTest : public DownloadTest {
 protected:
  // Serves an archive of `entries` and returns a profile that downloads it.
  ProcessProfile Serve(const std::vector<test::ZipEntrySpec>& entries,
                       bool versioned) {
    test::HttpTestResponse r;
    r.body = test::BuildZip(entries);
    server_.Route(UrlPath(), r);
    return MakeProfile(UrlPath(), versioned);
  }
  std::string UrlPath() const { return "/" + TestName() + ".zip"; }
  std::string Install(const std::string& rest = "") const {
    // Joined as the downloader joins, with the system's separator.
    return rest.empty() ? dir_.Path("install")
                        : dir_.Path("install") + test::kSeparator + rest;
  }
};

TEST_F(ExtractTest, FlatRedownloadReplacesTheOldInstallation) {
  dir_.Write("install/old.txt", "from the last download");
  ProcessProfile p =
      Serve({Entry("bin/app", "#!/bin/sh\n"), Entry("data/readme.txt", "new")},
            false);
  p.ExecutableRelativePath.Set("bin/app");

  DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v7");
  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  const std::string name = TestName();
  EXPECT_EQ(std::nullopt, r.Error);
  EXPECT_EQ(ArchivePath(name + ".zip"), r.ZipPath);
  EXPECT_EQ(Install(), r.ExtractPath);
  EXPECT_EQ(Install("bin/app"), r.ExecutablePath);
  EXPECT_EQ("v7", r.Version);  // also in flat mode

  EXPECT_FALSE(fs::exists(platform::PathOf(Install("old.txt"))));
  EXPECT_EQ("new", dir_.Read("install/data/readme.txt"));
#ifndef _WIN32  // Windows has no execute bit
  EXPECT_TRUE(IsExecutable(Install("bin/app")));
#endif
  EXPECT_EQ(Install("bin/app"), p.Path.Get());
  EXPECT_EQ(Install(), p.WorkingDirectory.Get());
  EXPECT_EQ(std::nullopt, p.LatestVersion.Get());  // flat: no version recorded
  EXPECT_EQ(
      (std::vector<std::string>{
          "Downloading " + name + " from " + server_.Url(UrlPath()),
          "Download complete for " + name + ", extracting to " + Install(),
          "Extract path " + Install() +
              " already exists, cleaning up old files",
          "Extraction complete for " + name,
          "Executable path updated to " + Install("bin/app"),
          "Successfully prepared " + name + " for execution"}),
      Messages());
}

TEST_F(ExtractTest, ExistingVersionFolderIsOverwritten) {
  dir_.Write("install/v2/bin/app", "old build");
  dir_.Write("install/v2/keep.txt", "not in the package");
  ProcessProfile p = Serve({Entry("bin/app", "new build")}, true);
  p.ExecutableRelativePath.Set("bin/app");
  p.WorkingDirectory.Set("/custom/workdir");

  DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v2");
  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  const std::string name = TestName();
  EXPECT_EQ(Install("v2"), r.ExtractPath);
  EXPECT_EQ("new build", dir_.Read("install/v2/bin/app"));
  EXPECT_EQ("not in the package", dir_.Read("install/v2/keep.txt"));
  EXPECT_EQ("/custom/workdir", p.WorkingDirectory.Get());  // set: unchanged
  EXPECT_EQ("v2", p.LatestVersion.Get());
  EXPECT_EQ(std::nullopt, p.CurrentVersion.Get());  // downloads never set it
  EXPECT_EQ(
      (std::vector<std::string>{
          "Downloading " + name + " from " + server_.Url(UrlPath()),
          "Download complete for " + name + ", extracting to " + Install("v2"),
          "Version folder " + Install("v2") + " already exists, will overwrite",
          "Extraction complete for " + name,
          "Executable path updated to " + Install("v2") + test::kSeparator +
              "bin/app",
          "Process " + name + " downloaded as version v2",
          "Successfully prepared " + name + " for execution"}),
      Messages());
}

TEST_F(ExtractTest, MissingExecutableIsOnlyAWarning) {
  ProcessProfile p = Serve({Entry("bin/app", "x")}, true);
  p.ExecutableRelativePath.Set("bin/not-there");
  p.Path.Set("/old/path/app");

  DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  EXPECT_EQ("/old/path/app", p.Path.Get());
  EXPECT_EQ("/old/path/app", r.ExecutablePath);
  EXPECT_EQ(Install("v1"), p.WorkingDirectory.Get());
  EXPECT_TRUE(Logged("Executable not found at " + Install("v1") +
                     test::kSeparator + "bin/not-there"));
  EXPECT_FALSE(Logged("Executable path updated to " + Install("v1") +
                      test::kSeparator + "bin/not-there"));
}

TEST_F(ExtractTest, VersionNameDefaultsToTheUtcTime) {
  ProcessProfile p = Serve({Entry("a.txt", "a")}, true);
  for (const std::optional<std::string>& given :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    const std::time_t before = std::time(nullptr);
    DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, given);
    ASSERT_TRUE(r.Success) << r.Error.value_or("");
    ASSERT_TRUE(r.Version);
    ASSERT_TRUE(std::regex_match(*r.Version, std::regex(R"(\d{8}-\d{6})")))
        << *r.Version;
    const std::time_t stamped = UtcStampTime(*r.Version);
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, std::time(nullptr) + 1);
    EXPECT_EQ(Install(*r.Version), r.ExtractPath);
    EXPECT_EQ("a", dir_.Read("install/" + *r.Version + "/a.txt"));
    EXPECT_EQ(r.Version, p.LatestVersion.Get());
  }
}

TEST_F(ExtractTest, EmptyZipExtractPathIsTheCurrentFolder) {
  // Version folders land in the current folder; flat unpacking into the
  // empty path fails at the first entry.
  ProcessProfile p = Serve({Entry("a.txt", "a")}, true);
  p.ZipExtractPath.Set("");
  DownloadResult versioned, flat;
  {
    test::ScopedCurrentDir cwd(dir_.path());
    versioned = ProcessDownloader::DownloadAndExtractAsync(p, "v3");
    p.UseVersionedFolders.Set(false);
    flat = ProcessDownloader::DownloadAndExtractAsync(p, "v4");
  }

  EXPECT_TRUE(versioned.Success) << versioned.Error.value_or("");
  EXPECT_EQ("v3", versioned.ExtractPath);
  EXPECT_EQ("a", dir_.Read("v3/a.txt"));
  ASSERT_TRUE(flat.Error);
  EXPECT_TRUE(flat.Error->starts_with("Error processing " + TestName() + ": "))
      << *flat.Error;
}

// Given a download still unpacking its archive, a second download whose
// archive file has the same name fails to open it and leaves it alone, so
// the first unpacks the very bytes it fetched (and would have checked).
TEST_F(ExtractTest, ArchiveFileStaysTakenUntilItIsUnpacked) {
  const std::string file_name = TestName() + ".zip";
  // Enough entries that the unpacking takes a while.
  constexpr int kEntries = 3000;
  std::vector<test::ZipEntrySpec> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back(
        Entry("f/" + std::to_string(i), "first " + std::to_string(i)));
  }
  test::HttpTestResponse one;
  one.body = test::BuildZip(entries);
  server_.Route("/one/" + file_name, one);
  test::HttpTestResponse two;
  two.body = test::BuildZip({Entry("f/0", "second")});
  server_.Route("/two/" + file_name, two);
  ProcessProfile first = MakeProfile("/one/" + file_name, true);
  ProcessProfile second = MakeProfile("/two/" + file_name, true);
  const std::string twin = TestName() + "-twin";
  second.Name.Set(twin);
  second.ZipExtractPath.Set(dir_.Path("twin"));

  auto running = std::async(std::launch::async, [&] {
    return ProcessDownloader::DownloadAndExtractAsync(first, "v1");
  });
  const std::string unpacking = "Download complete for " + TestName() +
                                ", extracting to " + Install("v1");
  for (int i = 0; i < 10'000 && !Logged(unpacking); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(Logged(unpacking));
  DownloadResult late =
      ProcessDownloader::DownloadAndExtractAsync(second, "v1");
  const bool overlapped = !Logged("Extraction complete for " + TestName());
  DownloadResult early = running.get();

  ASSERT_TRUE(overlapped) << "the first unpacking ended too soon to overlap";
  EXPECT_EQ("Error processing " + twin + ": the archive file " +
                ArchivePath(file_name) +
                " is being written by another download",
            late.Error);
  ASSERT_TRUE(early.Success) << early.Error.value_or("");
  EXPECT_EQ(one.body, test::ReadFile(ArchivePath(file_name)));
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ("first " + std::to_string(i),
              dir_.Read("install/v1/f/" + std::to_string(i)));
  }
  EXPECT_FALSE(fs::exists(platform::PathOf(dir_.Path("twin"))));
}

#ifndef _WIN32  // zip_archive_win32_test.cpp has the Windows length rules
// Given a package whose second entry's path is longer than a path name may
// be, the download fails as at any entry that cannot be written: what came
// before stays unpacked, nothing after it is, and the profile keeps its Path.
TEST_F(ExtractTest, EntryBeyondThePathLimitFailsTheDownload) {
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "a/";
  ProcessProfile p = Serve(
      {Entry("bin/app", "app"), Entry(deep + "f", "deep"), Entry("z.txt", "z")},
      true);
  p.ExecutableRelativePath.Set("bin/app");
  p.Path.Set("/old/path/app");

  DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
  const std::string name = TestName();
  EXPECT_FALSE(r.Success);
  ASSERT_TRUE(r.Error);
  EXPECT_TRUE(r.Error->starts_with(
      "Error processing " + name + ": " + ArchivePath(name + ".zip") +
      ": create file " + Install("v1") + test::kSeparator + "a/a/"))
      << *r.Error;
  EXPECT_NE(std::string::npos, r.Error->find(": File name too long ("));
  EXPECT_EQ("app", dir_.Read("install/v1/bin/app"));
  EXPECT_FALSE(
      fs::exists(platform::PathOf(Install("v1") + test::kSeparator + "a")));
  EXPECT_FALSE(
      fs::exists(platform::PathOf(Install("v1") + test::kSeparator + "z.txt")));
  EXPECT_EQ("/old/path/app", p.Path.Get());
  EXPECT_EQ("Failed to download and extract " + name, Messages().back());
}
#endif  // _WIN32

TEST_F(ExtractTest, DamagedArchiveEndsWithAnErrorResult) {
  test::ZipEntrySpec bad = Entry("a.txt", "payload");
  bad.crc = 0x12345678;
  const std::vector<std::string> bodies = {
      "this is not a zip archive", test::BuildZip({bad}),
      test::BuildZip({Entry("../escape.txt", "out")})};
  for (const std::string& body : bodies) {
    test::RecordingLog log;
    test::HttpTestResponse r;
    r.body = body;
    server_.Route(UrlPath(), r);
    ProcessProfile p = MakeProfile(UrlPath(), true);
    DownloadResult result = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
    ASSERT_TRUE(result.Error);
    EXPECT_TRUE(
        result.Error->starts_with("Error processing " + TestName() + ": "))
        << *result.Error;
    EXPECT_FALSE(result.Success);
    EXPECT_EQ("Failed to download and extract " + TestName(),
              log.Messages("ProcessDownloader").back());
  }
  EXPECT_FALSE(fs::exists(platform::PathOf(dir_.Path("escape.txt"))));
}

}  // namespace
}  // namespace tovrik
