// The update handlers against scripted updates: statuses, exact bodies, and
// one transcript of their updates, pauses and log lines in order.

#include "server/update_endpoints.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "base/text.h"
#include "testing/recording_sink.h"

namespace tovrik::server {
namespace {

using Transcript = std::vector<std::string>;

// Answers each update from a script by profile name (or raises), and writes
// updates, pauses and the handlers' log lines into one transcript.
class FakeUpdates : public UpdateEndpointOps, public LogSink {
 public:
  // The call is noted before the script is consulted, so an update that raises still shows in the
  // transcript. An entry in raises wins over one in results, and a name in neither makes at()
  // throw std::out_of_range instead of returning a blank result.
  ProcessUpdateResult Update(ProcessProfile& profile) override {
    // This is the configured name with its capitals, so the scripts must be keyed by "Web", not by
    // the table's lowercase key.
    const std::string name = profile.Name.Get();
    Note("update " + name);
    if (raises.count(name)) throw std::runtime_error(raises[name]);
    return results.at(name);
  }
  // Records the delay without sleeping, which keeps the batch tests fast. The note comes before
  // the raise, so a failing pause is still visible.
  void Pause(std::chrono::milliseconds delay) override {
    Note("pause " + std::to_string(delay.count()));
    if (pause_raises) throw std::runtime_error("no time");
  }
  // Turns a log entry into one line such as "fail: message | error". The category is added only
  // when it is not "Program", so a line from another logger breaks the exact transcript
  // comparisons.
  void Write(const LogEntry& e) noexcept override {
    std::string line = e.level == LogLevel::kInformation ? "info"
                       : e.level == LogLevel::kError     ? "fail"
                                                         : "other";
    line += ": " + std::string(e.message);
    if (!e.error.empty()) line += " | " + std::string(e.error);
    if (e.category != "Program")
      line += " (in " + std::string(e.category) + ")";
    Note(line);
  }

  std::map<std::string, ProcessUpdateResult> results;
  std::map<std::string, std::string> raises;
  bool pause_raises = false;
  Transcript transcript;

 private:
  // The lock guards appends only. Tests read and clear the transcript directly, so they must do so
  // while no handler is running.
  void Note(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    transcript.push_back(std::move(line));
  }
  std::mutex mu_;
};

// A successful result with FromVersion left unset, so replies show it as null unless a test fills
// it in.
ProcessUpdateResult Updated(const std::string& name) {
  ProcessUpdateResult r;
  r.Success = true;
  r.ProfileName = name;
  r.ProcessId = 4242;
  r.ProcessName = "app";
  r.ProcessesStopped = 2;
  r.DownloadPath = "/srv/app.zip";
  r.ExtractPath = "/srv/" + name + "/20240305-140709";
  r.ToVersion = "20240305-140709";
  return r;
}

ProcessUpdateResult Failed(const std::string& name, std::string error) {
  // Success keeps its default, which the tests rely on to mean failure.
  ProcessUpdateResult r;
  r.ProfileName = name;
  r.ProcessesStopped = 1;  // never shown for a failure
  r.Error = std::move(error);
  return r;
}

// Puts the fake behind both the update operations and the logger, so the calls and log lines of a
// handler land in one ordered list. The order of the members matters: updates_ comes first and is
// destroyed last, because swap_ and logger_ both refer to it.
class UpdateEndpointsTest : public ::testing::Test {
 protected:
  // Adds a profile; `zip_url` absent leaves it without a package.
  void AddProfile(const std::string& name, std::optional<std::string> zip_url) {
    auto p = std::make_shared<ProcessProfile>();
    p->Name.Set(name);
    p->ZipUrl.Set(std::move(zip_url));
    // The key is lowercased while Name keeps its capitals, so a request for "WEB" can find the
    // profile "Web" and the reply can still show the configured spelling.
    table_.Profiles.Set(text::ToLowerInvariant(name), p);
  }

  FakeUpdates updates_;
  // The endpoints take no operations argument, so this is how the fake reaches them.
  ScopedUpdateEndpointOps swap_{updates_};
  // The deleter does nothing because updates_ is a member of the fixture and must not be freed by
  // the shared pointer. The logger is therefore valid only as long as the fixture.
  Logger logger_{std::make_shared<const LoggerFactory>(
                     std::shared_ptr<LogSink>(&updates_, [](LogSink*) {}),
                     LogLevel::kTrace),
                 "Program"};
  ProcessProfiles table_;
};

TEST_F(UpdateEndpointsTest, UpdateOfOneProfile) {
  AddProfile("Web", "http://host/web.zip");
  AddProfile("plain", std::nullopt);
  AddProfile("empty", "");
  // Two blanks count as a configured URL for the endpoint, so this profile reaches the update and
  // fails there with 500, whereas the empty URL above is turned away with 400.
  AddProfile("Blank", "  ");
  AddProfile("db", "http://host/db.zip");
  AddProfile("odd", "http://host/odd.zip");
  updates_.results["Web"] = Updated("Web");
  updates_.results["Blank"] =
      Failed("Blank", "Failed to download update: No ZIP URL specified");
  updates_.results["db"] = Failed(
      "db",
      "Failed to download update: HTTP error downloading db: 404 Not Found");
  // A raised error takes a different path from a returned failure: the reply starts with
  // "Unexpected error" and a fail line is logged, while a returned failure gives "Failed to update
  // process" and no further log line.
  updates_.raises["odd"] = "boom";
  struct Case {
    std::string route_value;
    int status;
    std::string body;
    Transcript transcript;
  };
  const Case kCases[] = {
      {"NoBody",
       400,
       R"({"error":"Profile \u0027NoBody\u0027 not found"})",
       {}},
      {"PLAIN",
       400,
       R"({"error":"Profile \u0027PLAIN\u0027 does not have a ZIP URL configured"})",
       {}},
      {"empty",
       400,
       R"({"error":"Profile \u0027empty\u0027 does not have a ZIP URL configured"})",
       {}},
      // The route value's capitals in the log, the configured name in the
      // reply.
      {"WEB",
       200,
       R"({"success":true,"message":"Successfully updated process \u0027Web\u0027",)"
       R"("profileName":"Web","processId":4242,"processName":"app","processesStopped":2,)"
       R"("downloadPath":"/srv/app.zip","extractPath":"/srv/Web/20240305-140709",)"
       R"("error":null,"fromVersion":null,"toVersion":"20240305-140709"})",
       {"info: Updating process 'WEB' via API", "update Web"}},
      {"blank",
       500,
       R"({"error":"Failed to update process: Failed to download update: No ZIP URL specified"})",
       {"info: Updating process 'blank' via API", "update Blank"}},
      {"DB",
       500,
       R"({"error":"Failed to update process: Failed to download update: HTTP error )"
       R"(downloading db: 404 Not Found"})",
       {"info: Updating process 'DB' via API", "update db"}},
      {"Odd",
       500,
       R"({"error":"Unexpected error: boom"})",
       {"info: Updating process 'Odd' via API", "update odd",
        "fail: Failed to update process 'Odd' | boom"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.route_value);
    // The cases share one fixture, so lines from the previous case must go; the scripted results
    // stay.
    updates_.transcript.clear();
    Reply reply = UpdateProcessEndpoint(c.route_value, table_, logger_);
    EXPECT_EQ(c.status, reply.status);
    EXPECT_EQ(kJsonContentType, reply.content_type);
    EXPECT_EQ(c.body, reply.body);
    EXPECT_EQ(c.transcript, updates_.transcript);
  }
}

TEST_F(UpdateEndpointsTest, BatchOfSkippedUpdatedAndFailedProfiles) {
  // Given a table of a profile without a package, one that updates and one
  // that fails: results in table order, 207, a pause after each update.
  AddProfile("plain", std::nullopt);
  // Sorted by name, db would come first. Expecting plain, Web, db shows that table order is the
  // order of insertion.
  AddProfile("Web", "http://host/web.zip");
  AddProfile("db", "http://host/db.zip");
  updates_.results["Web"] = Updated("Web");
  // Set here so that one row shows an earlier version as text while the others show null.
  updates_.results["Web"].FromVersion = "20230101-000000";
  updates_.results["db"] =
      Failed("db", "Failed to download update: HTTP error");

  Reply reply = UpdateAllProcessesEndpoint(table_, logger_);

  // The answer is 207 because one update failed. The skipped profile counts in the total but in
  // neither success nor failure, so 1 and 1 do not add up to 3.
  EXPECT_EQ(207, reply.status);
  EXPECT_EQ(
      R"({"success":false,"message":"Update completed: 1 succeeded, 1 failed",)"
      R"("totalProfiles":3,"successCount":1,"failureCount":1,"results":[)"
      R"({"profileName":"plain","success":false,"processId":null,"processName":null,)"
      R"("processesStopped":null,"message":null,"error":"No ZIP URL configured",)"
      R"("skipped":true,"fromVersion":null,"toVersion":null},)"
      R"({"profileName":"Web","success":true,"processId":4242,"processName":"app",)"
      R"("processesStopped":2,"message":"Successfully updated \u0027Web\u0027",)"
      R"("error":null,"skipped":null,"fromVersion":"20230101-000000",)"
      R"("toVersion":"20240305-140709"},)"
      R"({"profileName":"db","success":false,"processId":null,"processName":null,)"
      R"("processesStopped":null,"message":null,)"
      R"("error":"Failed to download update: HTTP error","skipped":null,)"
      R"("fromVersion":null,"toVersion":null}]})",
      reply.body);
  // The pause follows a failed update and the last one too, but not a skipped profile, so three
  // profiles give two pauses. The closing "1/3" counts successes against the whole table, skipped
  // profiles included.
  EXPECT_EQ((Transcript{
                "info: Starting batch update for all 3 profiles",
                "info: Skipping profile 'plain' - no ZIP URL configured",
                "info: Updating profile 'Web'...",
                "update Web",
                "info: ✓ Successfully updated 'Web'",
                "pause 1000",
                "info: Updating profile 'db'...",
                "update db",
                "fail: ✗ Failed to update 'db': Failed to download update: "
                "HTTP error",
                "pause 1000",
                "info: Batch update completed: 1/3 succeeded",
            }),
            updates_.transcript);
}

// With nothing attempted, nothing has failed, so the batch reports success and 200 even though
// each skipped row says success false. The same holds for an empty table.
TEST_F(UpdateEndpointsTest, BatchWithoutUpdatesAnswers200WithoutPausing) {
  struct Case {
    std::vector<std::string> names;  // all without a package
    std::string body;
    Transcript transcript;
  };
  // The shared tail of a skipped row; each case puts the opening brace and profile name in front
  // of it.
  const std::string skipped =
      R"("success":false,"processId":null,"processName":null,"processesStopped":null,)"
      R"("message":null,"error":"No ZIP URL configured","skipped":true,)"
      R"("fromVersion":null,"toVersion":null})";
  const Case kCases[] = {
      {{},
       R"({"success":true,"message":"Update completed: 0 succeeded, 0 failed",)"
       R"("totalProfiles":0,"successCount":0,"failureCount":0,"results":[]})",
       {"info: Starting batch update for all 0 profiles",
        "info: Batch update completed: 0/0 succeeded"}},
      {{"a", "B"},
       R"({"success":true,"message":"Update completed: 0 succeeded, 0 failed",)"
       R"("totalProfiles":2,"successCount":0,"failureCount":0,"results":[)"
       R"({"profileName":"a",)" +
           skipped + R"(,{"profileName":"B",)" + skipped + "]}",
       {"info: Starting batch update for all 2 profiles",
        "info: Skipping profile 'a' - no ZIP URL configured",
        "info: Skipping profile 'B' - no ZIP URL configured",
        "info: Batch update completed: 0/2 succeeded"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.names.size());
    // Starts each case from an empty table, so only its own names are counted.
    table_.Profiles = {};
    for (const std::string& name : c.names) AddProfile(name, std::nullopt);
    updates_.transcript.clear();
    Reply reply = UpdateAllProcessesEndpoint(table_, logger_);
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ(c.body, reply.body);
    EXPECT_EQ(c.transcript, updates_.transcript);
  }
}

// An exception from one update becomes that row's error, "Exception: boom", and counts as a
// failure. The loop then pauses and goes on, so Web is still updated and the answer is 207 rather
// than 500.
TEST_F(UpdateEndpointsTest, AnErrorInOneBatchUpdateFailsOnlyItsRow) {
  AddProfile("odd", "http://host/odd.zip");
  AddProfile("Web", "http://host/web.zip");
  updates_.raises["odd"] = "boom";
  updates_.results["Web"] = Updated("Web");

  Reply reply = UpdateAllProcessesEndpoint(table_, logger_);

  EXPECT_EQ(207, reply.status);
  // Searches for the start of the body only, up to the success of the second row; the rest of an
  // updated row is compared in full by the mixed batch test.
  EXPECT_NE(
      std::string::npos,
      reply.body.find(
          R"({"success":false,"message":"Update completed: 1 succeeded, )"
          R"(1 failed","totalProfiles":2,"successCount":1,"failureCount":1,)"
          R"("results":[{"profileName":"odd","success":false,)"
          R"("processId":null,"processName":null,"processesStopped":null,)"
          R"("message":null,"error":"Exception: boom","skipped":null,)"
          R"("fromVersion":null,"toVersion":null},{"profileName":"Web",)"
          R"("success":true,)"))
      << reply.body;
  // A raised error is logged as "Exception updating profile" with its text in the entry's error
  // field, after the bar. A returned failure has its text inside the message instead.
  EXPECT_EQ((Transcript{
                "info: Starting batch update for all 2 profiles",
                "info: Updating profile 'odd'...",
                "update odd",
                "fail: Exception updating profile 'odd' | boom",
                "pause 1000",
                "info: Updating profile 'Web'...",
                "update Web",
                "info: ✓ Successfully updated 'Web'",
                "pause 1000",
                "info: Batch update completed: 1/2 succeeded",
            }),
            updates_.transcript);
}

TEST_F(UpdateEndpointsTest, AnErrorOutsideTheRowsFailsTheBatch) {
  // Given a pause that raises, no partial results are sent.
  AddProfile("Web", "http://host/web.zip");
  updates_.results["Web"] = Updated("Web");
  // The pause comes after Web has been updated, so the 500 below does not mean that no profile was
  // changed.
  updates_.pause_raises = true;

  Reply reply = UpdateAllProcessesEndpoint(table_, logger_);

  EXPECT_EQ(500, reply.status);
  EXPECT_EQ(R"({"error":"Batch update failed: no time"})", reply.body);
  // Only the last line is checked: the fake notes the pause before raising, and the handler's fail
  // line must come after it.
  EXPECT_EQ("fail: Failed to update all processes | no time",
            updates_.transcript.back());
}

}  // namespace
}  // namespace tovrik::server
