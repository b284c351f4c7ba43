// What the downloader tests share: settings of their own with a services
// root in the test's folder (set before the downloader's first use fixes
// it), no proxy between the downloader and the local HTTP server, a log
// recorder, and profiles named after the running test.

#ifndef TOVRIK_TESTS_SUPERVISION_DOWNLOAD_FIXTURE_H_
#define TOVRIK_TESTS_SUPERVISION_DOWNLOAD_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "config/env_loader.h"
#include "config/process_profile.h"
#include "platform/path_text.h"
#include "supervision/process_downloader.h"
#include "testing/http_test_server.h"
#include "testing/recording_log.h"
#include "testing/scoped_environment.h"
#include "testing/slashed.h"
#include "testing/temp_dir.h"

namespace tovrik::test {

// Writes `content` to `path`, creating its folders.
inline void WriteFile(const std::string& path, const std::string& content) {
  const std::filesystem::path full = platform::PathOf(path);
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(platform::PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadTest : public testing::Test {
 protected:
  DownloadTest() {
    settings_.ClearProxies();
    settings_.Apply({"SERVICES_DOWNLOAD_PATH=" + ServicesRoot()});
  }
  void SetUp() override {
    ASSERT_EQ(ServicesRoot(), ProcessDownloader::DefaultServicesPath());
  }

  // This test's services root, with "/" separators so that it survives
  // the env-file escapes.
  std::string ServicesRoot() const {
    return Slashed(root_dir_.Path("services"));
  }

  // The running test's name, usable as a file name.
  static std::string TestName() {
    std::string name =
        testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
  }

  // A profile downloading `url_path` of the server into this test's folder.
  ProcessProfile MakeProfile(const std::string& url_path, bool versioned) {
    ProcessProfile p;
    p.Name.Set(TestName());
    p.ZipUrl.Set(server_.Url(url_path));
    p.ZipExtractPath.Set(dir_.Path("install"));
    p.UseVersionedFolders.Set(versioned);
    return p;
  }

  std::string ArchivePath(const std::string& file_name) const {
    return ServicesRoot() + kSeparator + file_name;
  }

  std::vector<std::string> Messages() const {
    return log_.Messages("ProcessDownloader");
  }
  bool Logged(const std::string& message) const {
    std::vector<std::string> m = Messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }

  ScopedSettings settings_;
  TempDir root_dir_;
  HttpTestServer server_;
  RecordingLog log_;
  TempDir dir_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_SUPERVISION_DOWNLOAD_FIXTURE_H_
