// The update routes of the built binary in server mode: packages served by
// a local HTTP server, the sleeper as the packaged program, version folders
// under a services root of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/files.h"
#include "testing/http_client.h"
#include "testing/http_test_server.h"
#include "testing/server_process.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"
#include "testing/zip_builder.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::Request;

class UpdateE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ZipEntrySpec program;
    program.name = "app/bin/app";
    program.data = platform::ReadWholeFile(test::SleeperPath()).value();
    program.unix_mode = 0100755;
    test::HttpTestResponse package;
    package.body = test::BuildZip({program});
    http_.Route("/packages/web.zip", package);
    // A table of a profile without a package, one whose package is served,
    // one whose package is missing, and one named "all" without a package.
    dir_.Write("tovrik.env",
               "API_HOST=127.0.0.1\nAPI_PORT=0\nGUARDIAN_ENABLED=false\n"
               "AUTO_START_ENABLED=false\n"
               "SERVICES_DOWNLOAD_PATH=" +
                   services_ +
                   "\n"
                   "PROCESS_1_NAME=Plain\nPROCESS_1_PATH=" +
                   test::SleeperPath() +
                   "\n"
                   "PROCESS_2_NAME=Web\n"
                   "PROCESS_2_ZIP_URL=" +
                   http_.Url("/packages/web.zip") +
                   "\n"
                   "PROCESS_2_EXEC_RELATIVE_PATH=app/bin/app\n"
                   "PROCESS_2_ARGS=" +
                   marker_ + "\nPROCESS_2_KILL_PATTERN=" + marker_ +
                   "\n"
                   "PROCESS_3_NAME=db\n"
                   "PROCESS_3_ZIP_URL=" +
                   http_.Url("/packages/db.zip") +
                   "\n"
                   "PROCESS_4_NAME=all\nPROCESS_4_PATH=" +
                   test::SleeperPath() + "\n");
    server_ = std::make_unique<test::ServerProcess>(dir_.Path());
    std::optional<uint16_t> port = server_->WaitForPort();
    ASSERT_TRUE(port) << server_->Output();
    port_ = *port;
  }
  void TearDown() override { test::KillMatching(marker_); }

  // The one version folder of Web.
  std::string WebVersion() const {
    std::vector<std::string> versions;
    for (const auto& e : fs::directory_iterator(services_ + "/Web")) {
      versions.push_back(e.path().filename().string());
    }
    // A non-fatal check, because ASSERT_EQ cannot be used in a function that returns a value; the
    // empty string then stands for no folder.
    EXPECT_EQ(1u, versions.size());
    return versions.empty() ? "" : versions[0];
  }

  test::TempDir dir_;
  test::HttpTestServer http_;
  std::string marker_ = test::UniqueMarker();
  // Initialized from dir_, so it must stay declared after it.
  std::string services_ = dir_.Path("services");
  // Declared after dir_ and http_, so it is destroyed before the folder and the package server it
  // uses.
  std::unique_ptr<test::ServerProcess> server_;
  uint16_t port_ = 0;
};

TEST_F(UpdateE2eTest, UpdateOfOneProfile) {
  struct Case {
    std::string name;
    int status;
    std::string body;
  };
  const Case kCases[] = {
      {"NoBody", 400, R"x({"error":"Profile \u0027NoBody\u0027 not found"})x"},
      {"pLAIN", 400,
       R"x({"error":"Profile \u0027pLAIN\u0027 does not have a ZIP URL configured"})x"},
      {"DB", 500,
       R"x({"error":"Failed to update process: Failed to download update: HTTP error )x"
       R"x(downloading db: the server answered 404 Not Found"})x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpResponse r = Request(port_, "POST", "/api/update/" + c.name);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("application/json; charset=utf-8", r.headers["content-type"]);
    EXPECT_EQ(c.body, r.body);
  }

  HttpResponse r = Request(port_, "POST", "/api/update/WEB");
  ASSERT_EQ(200, r.status) << r.body;
  const std::string version = WebVersion();
  // The matches point into r.body, so r must stay alive and unchanged while m is read.
  std::smatch m;
  // The whole body must match. The groups are the process id, the zip path, the extract path and
  // the version: eight digits, a dash, six digits. The x delimiter is needed because the pattern
  // itself contains )" sequences.
  ASSERT_TRUE(std::regex_match(
      r.body, m,
      std::regex(
          R"x(\{"success":true,)x"
          R"x("message":"Successfully updated process \\u0027Web\\u0027",)x"
          R"x("profileName":"Web","processId":(\d+),"processName":"app",)x"
          R"x("processesStopped":0,"downloadPath":"([^"]+)","extractPath":"([^"]+)",)x"
          R"x("error":null,"fromVersion":null,"toVersion":"(\d{8}-\d{6})"\})x")))
      << r.body;
  EXPECT_TRUE(test::IsAlive(std::stoi(m[1])));
  // The zip lies beside the Web folder, not in it, so WebVersion does not count it.
  EXPECT_EQ(services_ + "/web.zip", m[2]);
  EXPECT_EQ(services_ + "/Web/" + version, m[3]);
  EXPECT_EQ(version, m[4]);
  // The log gives the requested spelling first and the configured one after the update; "unknown"
  // there corresponds to the null fromVersion in the reply.
  EXPECT_TRUE(server_->WaitForOutput("Updating process 'WEB' via API"));
  EXPECT_TRUE(
      server_->WaitForOutput("Updated Web from version unknown to " + version));
}

TEST_F(UpdateE2eTest, BatchOverTheWholeTable) {
  // "/api/update/all" is the batch, not the profile named "all".
  const auto begin = std::chrono::steady_clock::now();
  HttpResponse r = Request(port_, "POST", "/api/update/all");
  const auto took = std::chrono::steady_clock::now() - begin;
  // 207 (Multi-Status) is the reply to a mixed result: Web succeeds and db fails.
  ASSERT_EQ(207, r.status) << r.body;
  EXPECT_GE(took,
            std::chrono::milliseconds(2000));  // a pause after each update
  const std::string version = WebVersion();
  // A piece of the regex below, used for both Plain and all, hence the escaped closing brace.
  const std::string skipped =
      R"x("success":false,"processId":null,"processName":null,"processesStopped":null,)x"
      R"x("message":null,"error":"No ZIP URL configured","skipped":true,)x"
      R"x("fromVersion":null,"toVersion":null\})x";
  std::smatch m;
  // Results come in table order. Skipped profiles count in the total but as neither success nor
  // failure: 4 profiles are 1 updated, 1 failed and 2 skipped.
  ASSERT_TRUE(std::regex_match(
      r.body, m,
      std::regex(
          R"x(\{"success":false,"message":"Update completed: 1 succeeded, 1 failed",)x"
          R"x("totalProfiles":4,"successCount":1,"failureCount":1,"results":\[)x"
          R"x(\{"profileName":"Plain",)x" +
          skipped +
          R"x(,)x"
          R"x(\{"profileName":"Web","success":true,"processId":(\d+),"processName":"app",)x"
          R"x("processesStopped":0,"message":"Successfully updated \\u0027Web\\u0027",)x"
          R"x("error":null,"skipped":null,"fromVersion":null,"toVersion":"([^"]+)"\},)x"
          R"x(\{"profileName":"db","success":false,"processId":null,"processName":null,)x"
          R"x("processesStopped":null,"message":null,"error":"Failed to download update: )x"
          R"x(HTTP error downloading db: the server answered 404 Not Found",)x"
          R"x("skipped":null,"fromVersion":null,"toVersion":null\},)x"
          R"x(\{"profileName":"all",)x" +
          skipped + R"x(\]\})x")))
      << r.body;
  EXPECT_TRUE(test::IsAlive(std::stoi(m[1])));
  EXPECT_EQ(version, m[2]);
  EXPECT_TRUE(server_->WaitForOutput("Batch update completed: 1/4 succeeded"));
  // Copied only after the completion line has arrived, so that the lines logged earlier in the
  // batch are already in it.
  const std::string out = server_->Output();
  for (const char* line : {"Starting batch update for all 4 profiles",
                           "Skipping profile 'Plain' - no ZIP URL configured",
                           "Skipping profile 'all' - no ZIP URL configured",
                           "✓ Successfully updated 'Web'",
                           "✗ Failed to update 'db': Failed to download "
                           "update: HTTP error downloading db"}) {
    EXPECT_NE(std::string::npos, out.find(line)) << line;
  }
}

}  // namespace
}  // namespace tovrik
