// The guardian status view: its exact body, in table order, from one look at
// the process table; and, against the real table, the same answers while
// other programs come and go during the look.

#include "server/process_endpoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/spawn.h"
#include "testing/fake_process_table.h"
#include "testing/profiles.h"
#include "testing/recording_log.h"
#ifndef _WIN32
#include <signal.h>

#include "testing/sleeper.h"
#endif

namespace tovrik::server {
namespace {

using test::Add;
using test::Profile;

// Fake table rows and patterns that mean the same on each system: one found,
// one not, a blank pattern that is still looked for, and one with a quote
// that the body escapes. Windows tables hold process names, which a name
// pattern matches whole and in any letter case; elsewhere a pattern is a
// regular expression searched in the command line.
struct StatusRows {
  std::vector<const char*> rows;  // on Windows with a name of one space
  const char* web;
  const char* zed;
  const char* q;
  const char* q_json;  // `q` as the body writes it
};
#ifdef _WIN32
const StatusRows kStatusRows = {
    {"web", "worker 'q'", " "}, "W?B", "zed*", "*'q'", R"(*\u0027q\u0027)"};
#else
const StatusRows kStatusRows = {{"/srv/web --port 80", "worker 'q'"},
                                "web --port",
                                "zed$",
                                "'q'$",
                                R"(\u0027q\u0027$)"};
#endif

TEST(GuardianStatusEndpointTest, OneRowPerProfileInTableOrderFromOneRead) {
  const StatusRows& s = kStatusRows;
  test::FakeProcessControl os;
  int32_t pid = 10;
  for (const char* row : s.rows) os.Add(pid++, row);
  test::RecordingLog log;
  ProcessProfiles table;
  for (auto p : {Profile("Web", s.web), Profile("alpha", std::nullopt),
                 Profile("Zed", s.zed), Profile("Blank", " "),
                 Profile("empty", ""), Profile("Q", s.q)}) {
    Add(table, p);
  }
  const Reply r = GuardianStatusEndpoint(table);
  EXPECT_EQ(200, r.status);
  EXPECT_EQ(
      R"({"processes":[)"
      R"({"profileName":"Web","killPattern":")" +
          std::string(s.web) +
          R"(","isRunning":true,"message":"Process is running"},)"
          R"({"profileName":"alpha","killPattern":null,"isRunning":false,"message":"Process is not running"},)"
          R"({"profileName":"Zed","killPattern":")" +
          s.zed +
          R"(","isRunning":false,"message":"Process is not running"},)"
          R"({"profileName":"Blank","killPattern":" ","isRunning":true,"message":"Process is running"},)"
          R"({"profileName":"empty","killPattern":"","isRunning":false,"message":"Process is not running"},)"
          R"({"profileName":"Q","killPattern":")" +
          s.q_json + R"(","isRunning":true,"message":"Process is running"}]})",
      r.body);
  EXPECT_EQ(1, os.reads());
  EXPECT_TRUE(log.Entries().empty());

  // No profile with a pattern: the table is not read.
  ProcessProfiles none;
  Add(none, Profile("alpha", std::nullopt));
  (void)GuardianStatusEndpoint(none);
  EXPECT_EQ(1, os.reads());
}

TEST(GuardianStatusEndpointTest,
     ATableThatCannotBeReadAnswersNotRunningPerRow) {
  test::FakeProcessControl os;
  os.Add(10, "web");
  os.FailReads("open /proc: No such file or directory");
  test::RecordingLog log;
  ProcessProfiles table;
  Add(table, Profile("Web", "web"));
  Add(table, Profile("Db", "db"));
  const Reply r = GuardianStatusEndpoint(table);
  EXPECT_EQ(200, r.status);
  EXPECT_EQ(
      R"({"processes":[)"
      R"({"profileName":"Web","killPattern":"web","isRunning":false,"message":"Process is not running"},)"
      R"({"profileName":"Db","killPattern":"db","isRunning":false,"message":"Process is not running"}]})",
      r.body);
  // Each check tells what failed, as each one did when it ran alone.
  EXPECT_EQ((std::vector<std::string>{
                "fail|ProcessManager|Failed to check process by pattern "
                "'web'|open /proc: No such file or directory",
                "fail|ProcessManager|Failed to check process by pattern "
                "'db'|open /proc: No such file or directory"}),
            log.Entries());
}

#ifndef _WIN32  // the POSIX sleeper, ended by signal
// Given programs that start and die all the time, every look still finds the
// program that runs and misses the one that does not, with nothing logged.
TEST(GuardianStatusEndpointTest, StaysRightWhileOtherProgramsDieDuringTheLook) {
  test::RecordingLog log;
  const std::string steady = test::UniqueMarker();
  const std::string churn = test::UniqueMarker();
  platform::SpawnRequest request;
  request.program = test::SleeperPath();
  request.args = {steady};
  Result<int32_t> kept = platform::SpawnDetached(request);
  ASSERT_TRUE(kept.ok()) << kept.error();

  std::atomic<bool> done{false};
  std::thread churner([&] {
    platform::SpawnRequest brief;
    brief.program = test::SleeperPath();
    brief.args = {churn};
    while (!done.load()) {
      Result<int32_t> r = platform::SpawnDetached(brief);
      if (r.ok()) ::kill(*r, SIGKILL);
    }
  });
  ProcessProfiles table;
  Add(table, Profile("Steady", steady));
  Add(table, Profile("Absent", steady + "-absent"));
  Add(table, Profile("Churn", churn));
  const std::string want_head =
      R"({"processes":[{"profileName":"Steady","killPattern":")" + steady +
      R"(","isRunning":true,"message":"Process is running"},)"
      R"({"profileName":"Absent","killPattern":")" +
      steady +
      R"(-absent","isRunning":false,"message":"Process is not running"},)";
  for (int i = 0; i < 100; ++i) {
    const Reply r = GuardianStatusEndpoint(table);
    ASSERT_EQ(200, r.status);
    ASSERT_EQ(want_head, r.body.substr(0, want_head.size())) << i;
  }
  done = true;
  churner.join();
  ::kill(*kept, SIGKILL);
  test::KillMatching(churn);
  EXPECT_TRUE(log.Entries().empty());
}
#endif  // _WIN32

}  // namespace
}  // namespace tovrik::server
