// The two health routes through the server's own route registration on a
// real loopback server: the snapshots as JSON bodies, and the 500 answer when
// a snapshot cannot be written.

#include "server/metrics_endpoints.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <regex>

#include "server/http_server.h"
#include "server/server_routes.h"
#include "supervision/process_state_manager.h"
#include "testing/fake_process_figures.h"
#include "testing/http_client.h"
#include "testing/recording_sink.h"

namespace tovrik::server {
namespace {

using test::HttpResponse;
using test::Request;

class MetricsEndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto logging = std::make_shared<const LoggerFactory>(
        std::make_shared<test::RecordingSink>(), LogLevel::kTrace);
    const HostServices host{std::make_shared<const ProcessProfiles>(), logging,
                            logging->CreateLogger("Program"), false};
    auto routes = std::make_shared<RouteTable>();
    RegisterRoutes(*routes, host);
    server_ = std::make_unique<HttpServer>(routes, HttpServerOptions{});
    Result<uint16_t> listen = server_->Listen("127.0.0.1", 0);
    ASSERT_TRUE(listen.ok()) << listen.error();
    port_ = *listen;
  }
  void TearDown() override {
    server_.reset();
    ProcessStateManager::UnregisterProcess(name_);
  }

  std::unique_ptr<HttpServer> server_;
  uint16_t port_ = 0;
  // The running test's name makes the profile name distinct per test, as in
  // "Metrics-ProcessSnapshotListsTheRegistry".
  std::string name_ =
      std::string("Metrics-") +
      ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(MetricsEndpointsTest, SystemSnapshotOfTheServingProcess) {
  HttpResponse r = Request(port_, "GET", "/api/metrics/system");
  ASSERT_EQ(200, r.status) << r.body;
  EXPECT_EQ("application/json; charset=utf-8", r.headers["content-type"]);
  // regex_match must cover the whole body, so the pattern pins the outer keys and their order
  // while leaving changing values open. The server runs inside the test process, hence getpid(),
  // and the process name expected is that of the test binary.
  const std::regex kHead(
      R"(\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,7})?Z",)"
      R"("processId":)" +
      std::to_string(getpid()) +
      R"(,"processName":"tovrik_tests","startTime":"[^"]+Z","workingSetMB":\d+,)"
      R"(.*"systemUptime":"[\d.:]+","processorCount":\d+,.*)"
      R"("gen2Collections":0,"totalMemoryMB":\d+\})");
  EXPECT_TRUE(std::regex_match(r.body, kHead)) << r.body;
}

TEST_F(MetricsEndpointsTest, ProcessSnapshotListsTheRegistry) {
  HttpResponse empty = Request(port_, "GET", "/api/metrics/processes");
  ASSERT_EQ(200, empty.status) << empty.body;
  EXPECT_EQ("application/json; charset=utf-8", empty.headers["content-type"]);
  // Holds only while no other test in the same binary has left a profile registered.
  EXPECT_TRUE(std::regex_match(
      empty.body,
      std::regex(R"(\{"timestamp":"[^"]+Z","totalProfiles":0,)"
                 R"("runningProfiles":0,"failedProfiles":0,"totalRestarts":0,)"
                 R"("totalFailures":0,"profiles":\[\]\})")))
      << empty.body;

  // Registering alone makes the profile count as running: isRunning is true and runningProfiles is
  // 1. The test starts no process for id 77, and actuallyRunning is expected to be false, so the
  // two flags must come from different sources.
  ProcessStateManager::RegisterProcess(name_, 77, std::nullopt);
  HttpResponse one = Request(port_, "GET", "/api/metrics/processes");
  ASSERT_EQ(200, one.status) << one.body;
  EXPECT_TRUE(std::regex_match(
      one.body,
      std::regex(R"(\{"timestamp":"[^"]+Z","totalProfiles":1,)"
                 R"("runningProfiles":1,"failedProfiles":0,"totalRestarts":0,)"
                 R"("totalFailures":0,"profiles":\[\{"profileName":")" +
                 name_ +
                 R"(","processId":77,"isRunning":true,"actuallyRunning":false,)"
                 R"("startTime":"[^"]+Z","lastHealthCheck":"[^"]+Z",)"
                 R"("lastFailure":null,"failureCount":0,"restartCount":0,)"
                 R"("uptimeSeconds":[\d.E+-]+\}\]\})")))
      << one.body;
}

TEST_F(MetricsEndpointsTest, SnapshotThatCannotBeWrittenIsAnswered500) {
  // Given a processor time that JSON cannot hold, the body cannot be made.
  test::FakeProcessFigures figures;
  // NaN stands in for a figure that cannot be serialised; the error text in the reply is the JSON
  // writer's complaint behind a fixed prefix.
  figures.times.total_ms = std::nan("");
  // Declared after figures, so it is destroyed first and the fake outlives the scope that was
  // given it.
  platform::ScopedProcessFigures scope(figures);
  HttpResponse r = Request(port_, "GET", "/api/metrics/system");
  EXPECT_EQ(500, r.status);
  EXPECT_EQ("application/json; charset=utf-8", r.headers["content-type"]);
  EXPECT_EQ(
      "{\"error\":\"Failed to get system metrics: JSON cannot hold a double "
      "that is not finite\"}",
      r.body);
}

}  // namespace
}  // namespace tovrik::server
