// What the downloader tests share: one services root per test process (the
// downloader fixes it at first use, so it is set before that), a local HTTP
// server, a log recorder, a temporary folder per test, and profiles named
// after the running test so that tests sharing the root never meet.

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
#include "supervision/process_downloader.h"
#include "testing/http_test_server.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace tovrik::test {

// Writes `content` to `path`, creating its folders.
inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The services root of this test process, set before the downloader's
// first use.
inline const std::string& TestServicesRoot() {
  static TempDir dir;
  static const std::string root = [] {
    std::string path = dir.Path("services");
    EnvLoader::ProcessLine("SERVICES_DOWNLOAD_PATH=" + path);
    return path;
  }();
  return root;
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string& root = TestServicesRoot();  // before the first use
    ASSERT_EQ(root, ProcessDownloader::DefaultServicesPath());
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
    return TestServicesRoot() + "/" + file_name;
  }

  std::vector<std::string> Messages() const {
    return log_.Messages("ProcessDownloader");
  }
  bool Logged(const std::string& message) const {
    std::vector<std::string> m = Messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }

  HttpTestServer server_;
  RecordingLog log_;
  TempDir dir_;
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_SUPERVISION_DOWNLOAD_FIXTURE_H_
