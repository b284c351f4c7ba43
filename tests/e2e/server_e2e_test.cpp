// The built binary in server mode: start-up and its failures, the log
// layout, auto-start, the process routes with real programs, request
// binding, and a stop by SIGTERM that leaves the programs running.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "testing/http_client.h"
#include "testing/http_test_server.h"
#include "testing/run_binary.h"
#include "testing/server_process.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using std::chrono::seconds;
using test::HttpResponse;
using test::Request;
using test::ServerProcess;

// A loopback port that was free a moment ago.
uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0, which asks the system for a free one. getsockname then reads back
  // which port it chose.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class ServerE2eTest : public ::testing::Test {
 protected:
  // The server leaves the programs it started running when it stops. The bare marker also matches
  // the sleepers of several profiles, whose arguments extend it with "-" and the profile's name.
  void TearDown() override { test::KillMatching(marker_); }

  // Writes the env file: loopback, a port of the system's choice, the
  // guardian off unless `extra` says otherwise, then `extra`.
  void WriteEnv(const std::string& extra) {
    dir_.Write("tovrik.env",
               "API_HOST=127.0.0.1\nAPI_PORT=0\nGUARDIAN_ENABLED=false\n"
               "SERVICES_DOWNLOAD_PATH=" +
                   dir_.Path("services") + "\n" + extra);
  }
  // A profile `name` that runs the sleeper with this test's marker.
  std::string SleeperProfile(int n, const std::string& name) {
    std::string p = "PROCESS_" + std::to_string(n);
    return p + "_NAME=" + name + "\n" + p + "_PATH=" + test::SleeperPath() +
           "\n" + p + "_ARGS=" + marker_ + "-" + name + "\n" + p +
           "_KILL_PATTERN=" + marker_ + "-" + name + "\n";
  }
  std::unique_ptr<ServerProcess> Start() {
    auto server = std::make_unique<ServerProcess>(dir_.Path());
    std::optional<uint16_t> port = server->WaitForPort();
    EXPECT_TRUE(port) << server->Output();
    port_ = port.value_or(0);
    return server;
  }

  test::TempDir dir_;
  std::string marker_ = test::UniqueMarker();
  uint16_t port_ = 0;
};

TEST_F(ServerE2eTest, ProcessRoutesWithARealProgram) {
  WriteEnv("AUTO_START_ENABLED=false\n" + SleeperProfile(1, "Web") +
           "PROCESS_2_NAME=broken\nPROCESS_2_PATH=/nonexistent/app\n"
           "PROCESS_2_WORKDIR=/tmp\n");
  auto server = Start();

  HttpResponse start = Request(port_, "GET", "/api/start/WEB");
  ASSERT_EQ(200, start.status) << start.body;
  EXPECT_EQ("application/json; charset=utf-8", start.headers["content-type"]);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      start.body, m,
      std::regex(
          R"(\{"success":true,"profileName":"Web","processId":(\d+),"processName":"tovrik_test_sle","message":"Process \\u0027Web\\u0027 started successfully","error":null\})")))
      << start.body;

  EXPECT_EQ("{\"processes\":[{\"profileName\":\"Web\",\"killPattern\":\"" +
                marker_ +
                "-Web\",\"isRunning\":true,\"message\":\"Process is running\"},"
                "{\"profileName\":\"broken\",\"killPattern\":null,"
                "\"isRunning\":false,"
                "\"message\":\"Process is not running\"}]}",
            Request(port_, "GET", "/api/guardian/status").body);
  EXPECT_EQ(
      "{\"profiles\":[{\"profileName\":\"web\",\"name\":\"Web\",\"path\":\"" +
          test::SleeperPath() +
          "\",\"hasArguments\":true,\"hasWorkingDirectory\":false},"
          "{\"profileName\":\"broken\",\"name\":\"broken\",\"path\":\"/"
          "nonexistent/app\","
          "\"hasArguments\":false,\"hasWorkingDirectory\":true}]}",
      Request(port_, "GET", "/api/profiles").body);

  HttpResponse stop = Request(port_, "GET", "/api/stop/web");
  EXPECT_EQ(200, stop.status);
  EXPECT_EQ(
      "{\"success\":true,\"profileName\":\"Web\",\"processesKilled\":1,"
      "\"message\":\"Killed 1 process(es) for profile "
      "\\u0027Web\\u0027\",\"error\":null}",
      stop.body);
  HttpResponse again = Request(port_, "GET", "/api/stop/web");
  EXPECT_EQ(200, again.status);
  EXPECT_EQ(
      "{\"success\":false,\"profileName\":\"Web\",\"processesKilled\":0,"
      "\"message\":\"\","
      "\"error\":\"No processes found matching pattern \\u0027" +
          marker_ + "-Web\\u0027\"}",
      again.body);
  EXPECT_EQ(
      "{\"success\":false,\"profileName\":\"broken\",\"processesKilled\":0,"
      "\"message\":\"\",\"error\":\"KillPattern is required for process "
      "management\"}",
      Request(port_, "GET", "/api/stop/broken").body);

  HttpResponse failed = Request(port_, "GET", "/api/start/BROKEN");
  EXPECT_EQ(400, failed.status);
  EXPECT_EQ(
      "{\"success\":false,\"profileName\":\"BROKEN\",\"processId\":0,"
      "\"processName\":null,"
      "\"message\":\"\",\"error\":\"Executable not found: /nonexistent/app\"}",
      failed.body);
  HttpResponse missing = Request(port_, "GET", "/api/start/nobody");
  EXPECT_EQ(400, missing.status);
  EXPECT_EQ("{\"error\":\"Profile \\u0027nobody\\u0027 not found\"}",
            missing.body);
  EXPECT_EQ(400, Request(port_, "GET", "/api/stop/nobody").status);
}

TEST_F(ServerE2eTest, RoutingAndBodyBinding) {
  WriteEnv("AUTO_START_ENABLED=false\nLOG_LEVEL=Debug\n");
  auto server = Start();
  struct Case {
    std::string method, target, body, headers;
    int status;
    std::string event;  // a Debug line the binding writes, or ""
  };
  const std::string json = "Content-Type: application/json\r\n";
  const Case kCases[] = {
      {"GET", "/api/nothing", "", "", 404, ""},
      {"GET", "/api/start/", "", "", 404, ""},
      {"GET", "/api/profiles/install", "", "", 405, ""},
      {"PUT", "/api/ping", "", "", 405, ""},
      {"POST", "/api/profiles/install", "{}", "Content-Type: text/plain\r\n",
       415, ""},
      {"POST", "/api/profiles/install", "{}", "", 415,
       "Expected a supported JSON media type but got \"(none)\"."},
      {"POST", "/api/profiles/install", "", json, 400,
       "Implicit body inferred for parameter \"request\" but no body was "
       "provided. "
       "Did you mean to use a Service instead?"},
      {"POST", "/api/profiles/install", "null", json, 400,
       "Implicit body inferred for parameter \"request\""},
      {"POST", "/api/profiles/install", "{", json, 400,
       "Failed to read parameter \"InstallProfileRequest request\" from the "
       "request body as JSON."},
      {"POST", "/api/profiles/install", "[]", json, 400,
       "InstallProfileRequest request"},
      {"POST", "/api/profiles/install", "{\"name\":5}", json, 400,
       "InstallProfileRequest request"},
      {"POST", "/api/profiles/install", "{\"name\":\" \",\"path\":\"/x\"}",
       "Content-Type: application/vnd.x+json; charset=utf-8\r\n", 400, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.body + " " + c.headers);
    HttpResponse r = Request(port_, c.method, c.target, c.body, c.headers);
    EXPECT_EQ(c.status, r.status);
    if (c.status != 400 || !c.event.empty()) {
      EXPECT_EQ("", r.body);
    }
    if (!c.event.empty()) {
      EXPECT_TRUE(
          server->WaitForOutput("dbug: tovrik.RequestBinding[", seconds(5)));
      EXPECT_TRUE(server->WaitForOutput(c.event, seconds(5)))
          << server->Output();
    }
  }
  EXPECT_EQ(
      "{\"success\":false,\"message\":\"Profile name is "
      "required\",\"profileName\":null,"
      "\"error\":\"Name cannot be empty\"}",
      Request(port_, "POST", "/api/profiles/install", "{\"name\":\" \"}", json)
          .body);
  HttpResponse ping = Request(port_, "GET", "/api/ping?x=1");
  EXPECT_EQ(200, ping.status);
  EXPECT_EQ("i am ok", ping.body);
  EXPECT_EQ("text/plain; charset=utf-8", ping.headers["content-type"]);
}

TEST_F(ServerE2eTest, InstallAndUninstallThroughTheApi) {
  WriteEnv("AUTO_START_ENABLED=false\n");
  auto server = Start();
  const std::string json = "Content-Type: application/json\r\n";
  HttpResponse installed = Request(port_, "POST", "/api/profiles/install",
                                   "{\"NAME\":\"api-app\",\"Path\":\"/nowhere/"
                                   "app\",\"unknown\":[{\"x\":[1]}]}",
                                   json);
  EXPECT_EQ(200, installed.status);
  EXPECT_EQ(
      "{\"success\":true,\"message\":\"Successfully installed profile "
      "\\u0027api-app\\u0027\","
      "\"profileName\":\"api-app\",\"error\":null}",
      installed.body);
  EXPECT_TRUE(
      server->WaitForOutput("Executable not found at /nowhere/app, but "
                            "proceeding with installation"));
  EXPECT_NE(std::string::npos,
            dir_.Read("tovrik.env").find("PROCESS_1_NAME=api-app\n"));
  // Not in the running table until the next start.
  EXPECT_EQ(400, Request(port_, "GET", "/api/start/api-app").status);
  HttpResponse twice = Request(port_, "POST", "/api/profiles/install",
                               "{\"name\":\"api-app\",\"path\":\"/x\"}", json);
  EXPECT_EQ(400, twice.status);
  EXPECT_EQ(
      "{\"success\":false,\"message\":\"Failed to install "
      "profile\",\"profileName\":"
      "\"api-app\",\"error\":\"Profile \\u0027api-app\\u0027 already exists. "
      "Remove it "
      "first to replace it.\"}",
      twice.body);
  HttpResponse wrong_case = Request(port_, "DELETE", "/api/profiles/API-APP");
  EXPECT_EQ(404, wrong_case.status);
  HttpResponse removed = Request(port_, "DELETE", "/api/profiles/api-app");
  EXPECT_EQ(200, removed.status);
  EXPECT_EQ(
      "{\"success\":true,\"message\":\"Successfully removed profile "
      "\\u0027api-app\\u0027\","
      "\"profileName\":\"api-app\",\"error\":null}",
      removed.body);
  HttpResponse info = Request(port_, "GET", "/api");
  EXPECT_EQ(0u,
            info.body.rfind(
                "{\"service\":\"tovrik API\",\"version\":\"1.0\",\"endpoints\":"
                "[\"/api/start/{profileName} - GET - Start a process using "
                "profile name\",",
                0))
      << info.body;
}

TEST_F(ServerE2eTest, ConfigurationCheckSeesInstalledProfilesAtOnce) {
  // A port the check accepts (0 is below its range).
  WriteEnv("AUTO_START_ENABLED=false\nAPI_PORT=" + std::to_string(FreePort()) +
           "\n");
  auto server = Start();
  HttpResponse empty = Request(port_, "GET", "/api/config/validate");
  EXPECT_EQ(400, empty.status);
  EXPECT_EQ(
      "{\"errors\":[\"No process profiles configured\"],\"warnings\":[],"
      "\"isValid\":false}",
      empty.body);
  EXPECT_EQ("application/json; charset=utf-8", empty.headers["content-type"]);

  const std::string json = "Content-Type: application/json\r\n";
  ASSERT_EQ(200, Request(port_, "POST", "/api/profiles/install",
                         "{\"name\":\"sh\",\"path\":\"/bin/sh\"}", json)
                     .status);
  HttpResponse installed = Request(port_, "GET", "/api/config/validate");
  EXPECT_EQ(200, installed.status);
  EXPECT_EQ(
      "{\"errors\":[],\"warnings\":[\"Profile \\u0027sh\\u0027 has no kill "
      "pattern - "
      "process monitoring will be disabled\"],\"isValid\":true}",
      installed.body);
  // The running table still lacks it.
  EXPECT_EQ(std::string::npos,
            Request(port_, "GET", "/api/profiles").body.find("\"sh\""));
}

TEST_F(ServerE2eTest, LogLayoutAndAutoStartDisabled) {
  WriteEnv("AUTO_START_ENABLED=off\n");
  auto server = Start();
  std::string out = server->Output();
  EXPECT_TRUE(std::regex_search(
      out,
      std::regex(
          R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} info: Program\[0\]\n      Auto-start is disabled via configuration\n)")))
      << out;
  // The load before the host exists goes through the plain console logger.
  EXPECT_NE(std::string::npos,
            out.find("info: EnvLoader[0]\n      Loading environment from: "));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "logs"));
}

TEST_F(ServerE2eTest, StartupFailuresEndInOrder) {
  const std::string kSettings[] = {
      "LOG_LEVEL=verbose\n",
      "LOG_LEVEL=\n",
      "LOG_DIRECTORY=" + dir_.Path("tovrik.env") + "/sub\n",
  };
  for (const std::string& setting : kSettings) {
    SCOPED_TRACE(setting);
    WriteEnv("AUTO_START_ENABLED=false\n" + setting);
    ServerProcess server(dir_.Path());
    EXPECT_EQ(1, server.WaitForExit(seconds(30)));
    EXPECT_NE(std::string::npos,
              server.Output().find("Error: server start-up failed: "))
        << server.Output();
  }
}

TEST_F(ServerE2eTest, WarningLevelHidesInformationButNotErrors) {
  const uint16_t port = FreePort();
  WriteEnv("LOG_LEVEL= warning \nAPI_PORT=" + std::to_string(port) +
           "\nPROCESS_1_NAME=gone\nPROCESS_1_PATH=/nonexistent/x\n");
  ServerProcess server(dir_.Path());
  ASSERT_TRUE(server.WaitForOutput("✗ Failed to start process 'gone'"))
      << server.Output();
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    up = Request(port, "GET", "/api/ping").status == 200;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(up);
  server.Signal(SIGTERM);
  EXPECT_EQ(0, server.WaitForExit());
  const std::string out = server.Output();
  EXPECT_NE(std::string::npos,
            out.find(" fail: Program[0]\n      ✗ Failed to start process"));
  EXPECT_EQ(std::string::npos, out.find("Auto-Killing"));
  EXPECT_EQ(std::string::npos, out.find("Application shutting down"));
  // The load before the host exists is not filtered.
  EXPECT_NE(std::string::npos, out.find("info: EnvLoader[0]"));
}

TEST_F(ServerE2eTest, AddressThatCannotBeBoundEndsTheStartUp) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  ASSERT_EQ(0, listen(fd, 1));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  dir_.Write(
      "tovrik.env",
      "API_HOST=127.0.0.1\nAPI_PORT=" + std::to_string(ntohs(addr.sin_port)) +
          "\nAUTO_START_ENABLED=false\nGUARDIAN_ENABLED=false\n");
  ServerProcess server(dir_.Path());
  EXPECT_EQ(1, server.WaitForExit());
  EXPECT_NE(std::string::npos,
            server.Output().find(
                "cannot use the listening address http://127.0.0.1:"));
  close(fd);
}

TEST_F(ServerE2eTest, AutoStartThenSigtermLeavesProgramsRunning) {
  WriteEnv(SleeperProfile(1, "alpha") +
           "PROCESS_2_NAME=gone\nPROCESS_2_PATH=/nonexistent/x\n");
  auto server = Start();
  std::string out = server->Output();
  EXPECT_NE(std::string::npos,
            out.find("Auto-Killing 2 configured processes..."));
  EXPECT_NE(std::string::npos,
            out.find("Starting process 'alpha' from " + test::SleeperPath()));
  EXPECT_NE(std::string::npos,
            out.find("✓ Successfully started process 'alpha' with PID "));
  EXPECT_NE(std::string::npos,
            out.find("✗ Failed to start process 'gone': Executable not found: "
                     "/nonexistent/x"));
  server->Signal(SIGTERM);
  EXPECT_EQ(0, server->WaitForExit());
  EXPECT_TRUE(server->WaitForOutput(
      "Application shutting down - stopping guardian..."));
  EXPECT_TRUE(test::IsRunningMatching(marker_ + "-alpha"));
}

TEST_F(ServerE2eTest, InterruptDuringAutoStartEndsAtOnce) {
  // The guardian is switched on so that the missing "Process Guardian" line below proves that
  // start-up ended before reaching it.
  WriteEnv("GUARDIAN_ENABLED=true\n" + SleeperProfile(1, "alpha"));
  ServerProcess server(dir_.Path());
  // This line marks the beginning of auto-start, so the signal arrives during its pauses and
  // before alpha is started.
  ASSERT_TRUE(server.WaitForOutput("Auto-Killing 1 configured processes..."));
  server.Signal(SIGINT);
  EXPECT_EQ(0, server.WaitForExit(seconds(3)));  // not after the 6 s of pauses
  const std::string out = server.Output();
  // None of the later stages may leave a trace: no listening, no guardian, no regular shutdown,
  // and no started program.
  EXPECT_EQ(std::string::npos, out.find("Now listening on"));
  EXPECT_EQ(std::string::npos, out.find("Process Guardian"));
  EXPECT_EQ(std::string::npos, out.find("Application shutting down"));
  EXPECT_FALSE(test::IsRunningMatching(marker_ + "-alpha"));
}

TEST_F(ServerE2eTest, PingAnswersWhileAStartBlocksOnAStalledDownload) {
  test::HttpTestServer packages;
  test::HttpTestResponse stall;
  stall.stall = true;
  packages.Route("/slow.zip", stall);
  WriteEnv("AUTO_START_ENABLED=false\nPROCESS_1_NAME=slow\nPROCESS_1_ZIP_URL=" +
           packages.Url("/slow.zip") + "\nPROCESS_1_EXEC_RELATIVE_PATH=app\n");
  auto server = Start();
  // More blocked starts than a fixed handful of handler threads.
  constexpr size_t kBlocked = 12;
  std::vector<std::unique_ptr<test::HttpClient>> blocked;
  for (size_t i = 0; i < kBlocked; ++i) {
    blocked.push_back(std::make_unique<test::HttpClient>(port_));
    ASSERT_TRUE(blocked.back()->Send(
        "GET /api/start/slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  for (int i = 0; i < 500 && packages.Requests().size() < kBlocked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Each start now waits for response headers that never come.
  ASSERT_EQ(kBlocked, packages.Requests().size());
  for (int i = 0; i < 20; ++i) {
    HttpResponse ping = Request(port_, "GET", "/api/ping");
    ASSERT_EQ(200, ping.status);
    EXPECT_EQ("i am ok", ping.body);
  }
  EXPECT_EQ(200, Request(port_, "GET", "/api/profiles").status);
  // A stop abandons the blocked start after the shutdown limit.
  server->Signal(SIGTERM);
  EXPECT_EQ(0, server->WaitForExit(seconds(30)));
  packages.Stop();
}

}  // namespace
}  // namespace tovrik
