// The update with its real operations: a running program from an old flat
// installation is stopped, the old folder deleted (on POSIX a link inside
// it, not what it points at), a package from a local HTTP server unpacked
// in its place and the new program started. Waits for the update's real
// pauses. On Windows the program's file name is the marker, which is how a
// pattern finds it there.

#include <gtest/gtest.h>

#include <filesystem>

#include "supervision/download_fixture.h"
#include "supervision/process_manager.h"
#include "testing/scoped_registry.h"
#include "testing/sleeper.h"
#include "testing/zip_builder.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::DownloadTest;

class ProcessUpdateE2eTest : public DownloadTest {
 protected:
  void TearDown() override { test::KillMatching(marker_); }

  test::ScopedRegistry registry_;
  std::string marker_ = test::UniqueMarker();
};

TEST_F(ProcessUpdateE2eTest, ReplacesAFlatInstallationAndStartsTheNewProgram) {
  const std::string name = TestName();
  // Joined with the system's separator, as the services root is.
  const fs::path folder =
      platform::PathOf(ServicesRoot()) / platform::PathOf(name);
  const std::string sleeper = test::ReadFile(test::SleeperPath());
#ifdef _WIN32
  const std::string program_name = marker_;
  const std::string relative = "app/bin/" + marker_ + ".exe";
#else
  const std::string program_name = "app";
  const std::string relative = "app/bin/app";
#endif
  const std::string program_path =
      platform::TextOf(folder / platform::PathOf(relative));
  // The old installation: its program, a file of its own and (on POSIX) a
  // link to a folder outside that must survive the update.
  test::WriteFile(program_path, sleeper);
  test::WriteFile(platform::TextOf(folder / "old.txt"), "old");
#ifndef _WIN32  // Wine cannot delete a link without its target
  fs::permissions(program_path, fs::perms::owner_all);
  const std::string outside = dir_.Write("outside/keep.txt", "kept");
  fs::create_directory_symlink(fs::path(outside).parent_path(),
                               folder / "data");
#endif

  test::ZipEntrySpec program;
  program.name = relative;
  program.data = sleeper;
  program.unix_mode = 0100644;  // made executable by the download
  test::ZipEntrySpec readme;
  readme.name = "new.txt";
  readme.data = "new";
  test::HttpTestResponse package;
  package.body = test::BuildZip({program, readme});
  server_.Route("/app.zip", package);

  ProcessProfile profile;
  profile.Name.Set(name);
  profile.Path.Set(program_path);
  profile.Arguments.Set(test::SleeperFoundBy(marker_).arguments);
  profile.KillPattern.Set(marker_);
  profile.ZipUrl.Set(server_.Url("/app.zip"));
  profile.ExecutableRelativePath.Set(relative);
  profile.UseVersionedFolders.Set(false);
  ProcessStartResult old = ProcessManager::StartProcess(profile);
  ASSERT_TRUE(old.Success) << old.Error.value_or("");
  log_.Clear();

  ProcessUpdateResult r = ProcessManager::UpdateProcessAsync(profile);

  ASSERT_TRUE(r.Success) << r.Error.value_or("");
  EXPECT_EQ(name, r.ProfileName);
  EXPECT_EQ(1, r.ProcessesStopped);
  EXPECT_EQ(program_name, r.ProcessName);
  EXPECT_EQ(ArchivePath("app.zip"), r.DownloadPath);
  EXPECT_EQ(platform::TextOf(folder), r.ExtractPath);
  EXPECT_EQ(std::nullopt, r.FromVersion);
  EXPECT_EQ(std::nullopt, r.ToVersion);
  EXPECT_TRUE(test::WaitUntilGone(old.ProcessId));
  EXPECT_NE(old.ProcessId, r.ProcessId);
  EXPECT_TRUE(test::IsAlive(r.ProcessId));

  EXPECT_FALSE(fs::exists(folder / "old.txt"));
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "data")));
  EXPECT_EQ("kept", test::ReadFile(outside));
#endif
  EXPECT_EQ("new", test::ReadFile(platform::TextOf(folder / "new.txt")));
  EXPECT_EQ(program_path, profile.Path.Get());
  EXPECT_EQ(std::nullopt, profile.CurrentVersion.Get());
  EXPECT_EQ(
      (std::vector<std::string>{
          "Stopping process " + name + " before update",
          "Killing processes matching pattern: " + marker_,
          "Killed 1 processes matching pattern '" + marker_ + "'",
          "Kill attempt 1: Stopped 1 processes",
          "All processes successfully terminated",
          "Stopped 1 total processes, waiting for file handles to release",
          "Cleaning up old version at " + platform::TextOf(folder) +
              " (attempt 1/5)",
          "Successfully cleaned up old version",
          "Successfully updated and started " + name,
      }),
      log_.Messages("ProcessManager"));
}

TEST_F(ProcessUpdateE2eTest, ANameThatIsNoFolderNameClearsNothing) {
  // Given the name "..", the folder to clear would be the services root's
  // parent: nothing is deleted and the download refuses the name.
  const std::string sentinel = ServicesRoot() + "/sentinel.txt";
  test::WriteFile(sentinel, "still here");
  ProcessProfile profile;
  profile.Name.Set("..");
  profile.ZipUrl.Set(server_.Url("/app.zip"));
  profile.UseVersionedFolders.Set(false);

  ProcessUpdateResult r = ProcessManager::UpdateProcessAsync(profile);

  EXPECT_FALSE(r.Success);
  EXPECT_EQ(
      "Failed to download update: Error processing ..: the profile name '..' "
      "is not "
      "a plain folder name (empty, \".\", \"..\" or holding a path separator), "
      "so it "
      "cannot name a folder in the services root; set ZipExtractPath for it",
      r.Error);
  EXPECT_EQ("still here", test::ReadFile(sentinel));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(
      (std::vector<std::string>{
          "No kill pattern defined for .., cannot stop existing processes"}),
      log_.Messages("ProcessManager"));
}

}  // namespace
}  // namespace tovrik
