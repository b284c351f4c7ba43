// `tovrik start` of a profile that names only a package: the package is
// downloaded from a local server, unpacked into a version folder named by
// the UTC time, made executable and started.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testing/http_test_server.h"
#include "testing/run_binary.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"
#include "testing/zip_builder.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that the bytes of an executable reach the archive unchanged. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The UTC time as "yyyyMMdd-HHmmss".
std::string UtcStamp(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  // Each field is zero-padded and the largest unit comes first, so comparing two stamps as strings
  // compares their times. The range check on the version folder's name rests on this.
  std::strftime(buf, sizeof(buf), "%Y%m%d-%H%M%S", &tm);
  return buf;
}

class DownloadE2eTest : public ::testing::Test {
 protected:
  // The started program outlives the binary that started it, so it is killed here by its marker.
  // GoogleTest runs this after a failed ASSERT as well.
  void TearDown() override { test::KillMatching(marker_); }

  test::TempDir dir_;
  test::HttpTestServer http_;
  std::string marker_ = test::UniqueMarker();
};

TEST_F(DownloadE2eTest, StartDownloadsUnpacksAndStartsAPackageOnlyProfile) {
  // The sleeper as the package's program, stored without execute permission.
  test::ZipEntrySpec folder;
  folder.name = "app/";
  test::ZipEntrySpec program_entry;
  program_entry.name = "app/bin/app";
  program_entry.data = ReadFile(test::SleeperPath());
  program_entry.unix_mode = 0100644;
  test::HttpTestResponse package;
  package.body = test::BuildZip({folder, program_entry});
  http_.Route("/packages/app-1.0.zip", package);
  dir_.Write("tovrik.env", "SERVICES_DOWNLOAD_PATH=" + dir_.Path("services") +
                               "\n"
                               "PROCESS_1_NAME=pkg\n"
                               "PROCESS_1_ZIP_URL=" +
                               http_.Url("/packages/app-1.0.zip?token=x") +
                               "\n"
                               "PROCESS_1_EXEC_RELATIVE_PATH=app/bin/app\n"
                               "PROCESS_1_ARGS=" +
                               marker_ +
                               "\n"
                               "PROCESS_1_KILL_PATTERN=" +
                               marker_ + "\n");
  const auto before = std::chrono::system_clock::now();
  test::RunOptions start;
  start.args = {"start", "pkg"};
  start.cwd = dir_.Path();
  test::RunResult r = test::RunProgram(start);
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos,
            r.output.find("Process pkg needs to be downloaded first"));
  EXPECT_NE(std::string::npos,
            r.output.find("✅ Started process 'pkg' with PID "));

  // One version folder, named by the UTC time of the download.
  std::vector<std::string> versions;
  for (const auto& e :
       fs::directory_iterator(dir_.path() / "services" / "pkg")) {
    versions.push_back(e.path().filename().string());
  }
  ASSERT_EQ(1u, versions.size());
  EXPECT_TRUE(std::regex_match(versions[0], std::regex(R"(\d{8}-\d{6})")));
  EXPECT_LE(UtcStamp(before), versions[0]);
  EXPECT_GE(UtcStamp(after), versions[0]);
  const fs::path program =
      dir_.path() / "services" / "pkg" / versions[0] / "app/bin/app";
  struct stat st;
  ASSERT_EQ(0, stat(program.c_str(), &st));
  EXPECT_NE(0u, st.st_mode & S_IXUSR);
  EXPECT_TRUE(fs::is_regular_file(dir_.path() / "services" / "app-1.0.zip"));
  EXPECT_NE(std::string::npos,
            r.output.find("Executable path updated to " + program.string()));
  EXPECT_TRUE(test::IsRunningMatching(marker_));
  ASSERT_EQ(1u, http_.Requests().size());
  EXPECT_EQ("tovrik/1.0", http_.Requests()[0].Header("user-agent"));
}

}  // namespace
}  // namespace tovrik
