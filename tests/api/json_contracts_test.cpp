/*
 * Pins the exact JSON text written for the API's response, metrics and validation types and for
 * the install request. Most cases build a value, serialize it through the shared default context
 * and pass the text with its expected form to ExpectGolden, which compares whole strings. Member
 * order, nulls, escapes and number formats therefore all count, and a new or moved member changes
 * the expected text. The install request takes another path: it is written with WriteJson into a
 * JsonWriter that uses the context's name table.
 */
#include "api/json_contracts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/app_json_serializer_context.h"

namespace tovrik {
namespace {

const AppJsonSerializerContext& Context() {
  return AppJsonSerializerContext::Default();
}

// The label is only a view, which works because the cases pass string literals that outlive the
// vector. The two texts are owned strings, so a temporary such as an expectation joined with + can
// be stored in them.
struct Golden {
  std::string_view label;
  std::string written;
  std::string want;
};

// Uses EXPECT rather than ASSERT so that one mismatch does not hide the rows after it; the trace
// adds the label of the failing row to the message.
void ExpectGolden(const std::vector<Golden>& cases) {
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.want, c.written);
  }
}

// The arguments stand in the order of the written members, so the sixth, the message, is null here
// and the text in seventh place is the error. In the batch case below this row comes out with
// "message":null and "skipped":true.
UpdateResult SkippedRow() {
  return UpdateResult("web", false, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, "No ZIP URL configured", true, std::nullopt,
                      std::nullopt);
}

// The counterpart of SkippedRow: a message and no error. Its processesStopped holds 0, which is a
// value and must be written as 0, while the empty optional in SkippedRow is written as null.
UpdateResult UpdatedRow() {
  return UpdateResult("db", true, 4321, "postgres", 0, "Updated", std::nullopt,
                      false, "1.0.0", "1.1.0");
}

TEST(JsonContractsTest, ProcessResponsesWriteEveryMemberInOrder) {
  const auto& c = Context();
  ExpectGolden({
      {"error with apostrophes (45 characters)",
       c.Serialize(ErrorResponse("Profile 'web' not found"), c.ErrorResponse()),
       R"({"error":"Profile \u0027web\u0027 not found"})"},
      {"successful start",
       c.Serialize(
           StartProcessResponse(true, "web", 1234, "node",
                                "Process started successfully", std::nullopt),
           c.StartProcessResponse()),
       R"({"success":true,"profileName":"web","processId":1234,)"
       R"("processName":"node","message":"Process started successfully",)"
       R"("error":null})"},
      {"failed start",
       c.Serialize(StartProcessResponse(false, std::nullopt, 0, std::nullopt,
                                        "Failed to start process",
                                        "Executable not found: C:\\app.exe"),
                   c.StartProcessResponse()),
       R"({"success":false,"profileName":null,"processId":0,)"
       R"("processName":null,"message":"Failed to start process",)"
       R"("error":"Executable not found: C:\\app.exe"})"},
      {"stop",
       c.Serialize(StopProcessResponse(true, "web", 2, "Stopped 2 processes",
                                       std::nullopt),
                   c.StopProcessResponse()),
       R"({"success":true,"profileName":"web","processesKilled":2,)"
       R"("message":"Stopped 2 processes","error":null})"},
      {"update of one profile",
       c.Serialize(
           UpdateProcessResponse(true, "Updated", "web", -7, "web", 1,
                                 "/opt/services/web.zip", "/opt/services/web",
                                 std::nullopt, std::nullopt, "2.0"),
           c.UpdateProcessResponse()),
       R"({"success":true,"message":"Updated","profileName":"web",)"
       R"("processId":-7,"processName":"web","processesStopped":1,)"
       R"("downloadPath":"/opt/services/web.zip",)"
       R"("extractPath":"/opt/services/web","error":null,)"
       R"("fromVersion":null,"toVersion":"2.0"})"},
      {"batch update with a skipped and an updated row",
       c.Serialize(BatchUpdateResponse(false, "Batch update completed", 2, 1, 1,
                                       {SkippedRow(), UpdatedRow()}),
                   c.BatchUpdateResponse()),
       R"({"success":false,"message":"Batch update completed",)"
       R"("totalProfiles":2,"successCount":1,"failureCount":1,"results":[)"
       R"({"profileName":"web","success":false,"processId":null,)"
       R"("processName":null,"processesStopped":null,"message":null,)"
       R"("error":"No ZIP URL configured","skipped":true,)"
       R"("fromVersion":null,"toVersion":null},)"
       R"({"profileName":"db","success":true,"processId":4321,)"
       R"("processName":"postgres","processesStopped":0,"message":"Updated",)"
       R"("error":null,"skipped":false,"fromVersion":"1.0.0",)"
       R"("toVersion":"1.1.0"}]})"},
      {"batch update over no profiles",
       c.Serialize(BatchUpdateResponse(true, "none", 0, 0, 0, {}),
                   c.BatchUpdateResponse()),
       R"({"success":true,"message":"none","totalProfiles":0,)"
       R"("successCount":0,"failureCount":0,"results":[]})"},
  });
  // The 45 is made up of 10 characters for {"error":" and 2 for the closing "} plus the text: 23
  // characters, of which two apostrophes grow from 1 to 6 each, giving 33. The call also leaves
  // out the second argument, so it covers the shorter form of Serialize.
  EXPECT_EQ(45u, c.Serialize(ErrorResponse("Profile 'web' not found")).size());
}

// Empty lists must be written as [], unlike empty optionals, which become null. The two profiles
// carry opposite flag pairs, true/false and false/true, so exchanging hasArguments and
// hasWorkingDirectory would show up in both rows.
TEST(JsonContractsTest, ProfileAndGuardianResponsesWriteEveryMemberInOrder) {
  const auto& c = Context();
  ExpectGolden({
      {"api description",
       c.Serialize(ApiInfoResponse("TOVRIK Desktop Process Manager", "1.0.0",
                                   {"GET /api/ping", "POST /api/update/all"}),
                   c.ApiInfoResponse()),
       R"({"service":"TOVRIK Desktop Process Manager","version":"1.0.0",)"
       R"("endpoints":["GET /api/ping","POST /api/update/all"]})"},
      {"no profiles", c.Serialize(ProfilesResponse({}), c.ProfilesResponse()),
       R"({"profiles":[]})"},
      {"two profiles",
       c.Serialize(ProfilesResponse(
                       {ProfileInfo("web", "Web", "/bin/web", true, false),
                        ProfileInfo("db", "DB", "C:\\db.exe", false, true)}),
                   c.ProfilesResponse()),
       R"({"profiles":[{"profileName":"web","name":"Web","path":"/bin/web",)"
       R"("hasArguments":true,"hasWorkingDirectory":false},)"
       R"({"profileName":"db","name":"DB","path":"C:\\db.exe",)"
       R"("hasArguments":false,"hasWorkingDirectory":true}]})"},
      {"install",
       c.Serialize(InstallProfileResponse(true, "Profile 'web' installed",
                                          "web", std::nullopt),
                   c.InstallProfileResponse()),
       R"({"success":true,"message":"Profile \u0027web\u0027 installed",)"
       R"("profileName":"web","error":null})"},
      {"uninstall",
       c.Serialize(
           UninstallProfileResponse(false, "Failed", std::nullopt, "not found"),
           c.UninstallProfileResponse()),
       R"({"success":false,"message":"Failed","profileName":null,)"
       R"("error":"not found"})"},
      {"guardian status",
       c.Serialize(GuardianStatusResponse(
                       {ProcessStatus("web", "web/server", true, "Running"),
                        ProcessStatus("db", std::nullopt, false,
                                      "No kill pattern configured")}),
                   c.GuardianStatusResponse()),
       R"({"processes":[{"profileName":"web","killPattern":"web/server",)"
       R"("isRunning":true,"message":"Running"},{"profileName":"db",)"
       R"("killPattern":null,"isRunning":false,)"
       R"("message":"No kill pattern configured"}]})"},
      {"guardian status without profiles",
       c.Serialize(GuardianStatusResponse({}), c.GuardianStatusResponse()),
       R"({"processes":[]})"},
  });
}

// 2025-08-20T10:15:30Z plus `extra`.
MetricsTime August20(std::chrono::nanoseconds extra = {}) {
  using namespace std::chrono;
  // sys_days counts from midnight UTC, so no local time zone enters the expected texts. A negative
  // extra moves back in time: August20(-1h) is 09:15:30 on the same day.
  return sys_days{year{2025} / August / 20} + 10h + 15min + 30s + extra;
}

// No case sets isValid, because the written value follows from the errors alone. A single warning
// still gives true, one error gives false whatever warnings stand beside it, and a result with two
// empty lists gives true.
TEST(JsonContractsTest, ValidationResultComputesIsValidWhenWritten) {
  const auto& c = Context();
  ValidationResult warning_only;
  warning_only.Warnings = {"API host is set to 0.0.0.0"};
  ValidationResult with_error;
  with_error.Errors = {"API port 80 is invalid"};
  with_error.Warnings = {"a", "b"};
  ExpectGolden({
      {"one warning", c.Serialize(warning_only, c.ValidationResult()),
       R"({"errors":[],"warnings":["API host is set to 0.0.0.0"],)"
       R"("isValid":true})"},
      {"one error", c.Serialize(with_error, c.ValidationResult()),
       R"({"errors":["API port 80 is invalid"],"warnings":["a","b"],)"
       R"("isValid":false})"},
      {"nothing found", c.Serialize(ValidationResult{}),
       R"({"errors":[],"warnings":[],"isValid":true})"},
  });
}

// The totals are plain fields set by hand here, not sums taken from the rows, so a test that
// changes a row must also change the totals it expects. LastFailure is the optional member: unset
// it is written as null, as in the healthy row.
TEST(JsonContractsTest, ProcessMetricsWriteRowsAndOptionalFailureTime) {
  using namespace std::chrono_literals;
  const auto& c = Context();
  ProcessMetrics empty;
  empty.Timestamp = August20(123ms);

  ProfileMetric healthy;
  healthy.ProfileName = "web";
  healthy.ProcessId = 4321;
  healthy.IsRunning = true;
  healthy.ActuallyRunning = true;
  healthy.StartTime = August20();
  // 100 ns is the smallest step the time text can show, so it lands in the seventh fraction digit
  // as .0000001, while StartTime with no fraction is written without a decimal point.
  healthy.LastHealthCheck = August20(100ns);
  healthy.UptimeSeconds = 12.5;
  ProfileMetric failed;
  failed.ProfileName = "db<1>";
  failed.StartTime = August20(-1h);
  failed.LastHealthCheck = August20(5s);
  failed.LastFailure = August20(5s);
  failed.FailureCount = 3;
  failed.RestartCount = 1;
  // Copying the empty snapshot carries over its time stamp, so both expected texts begin with the
  // same .123Z time.
  ProcessMetrics two = empty;
  two.TotalProfiles = 2;
  two.RunningProfiles = 1;
  two.FailedProfiles = 1;
  two.TotalRestarts = 1;
  two.TotalFailures = 3;
  two.Profiles = {healthy, failed};

  // Kept as one string so that the row serialized alone and the same row inside the list are held
  // to identical text. Being a std::string, it also makes the + between the raw literals in the
  // two-row case valid.
  const std::string kHealthy =
      R"({"profileName":"web","processId":4321,"isRunning":true,)"
      R"("actuallyRunning":true,"startTime":"2025-08-20T10:15:30Z",)"
      R"("lastHealthCheck":"2025-08-20T10:15:30.0000001Z",)"
      R"("lastFailure":null,"failureCount":0,"restartCount":0,)"
      R"("uptimeSeconds":12.5})";
  ExpectGolden({
      {"empty registry", c.Serialize(empty, c.ProcessMetrics()),
       R"({"timestamp":"2025-08-20T10:15:30.123Z","totalProfiles":0,)"
       R"("runningProfiles":0,"failedProfiles":0,"totalRestarts":0,)"
       R"("totalFailures":0,"profiles":[]})"},
      {"row that never failed", c.Serialize(healthy), kHealthy},
      {"two rows", c.Serialize(two, c.ProcessMetrics()),
       R"({"timestamp":"2025-08-20T10:15:30.123Z","totalProfiles":2,)"
       R"("runningProfiles":1,"failedProfiles":1,"totalRestarts":1,)"
       R"("totalFailures":3,"profiles":[)" +
           kHealthy +
           R"(,{"profileName":"db\u003C1\u003E","processId":0,)"
           R"("isRunning":false,"actuallyRunning":false,)"
           R"("startTime":"2025-08-20T09:15:30Z",)"
           R"("lastHealthCheck":"2025-08-20T10:15:35Z",)"
           R"("lastFailure":"2025-08-20T10:15:35Z","failureCount":3,)"
           R"("restartCount":1,"uptimeSeconds":0}]})"},
      {"list of rows", c.Serialize(std::vector<ProfileMetric>{}), "[]"},
  });
}

// An unset time is written as 0001-01-01T00:00:00 without the trailing Z that a set time carries.
// The first two cases differ in the time stamp alone, which shows that a partly filled snapshot
// still writes its remaining members with their zero values.
TEST(JsonContractsTest, SystemMetricsWriteZeroTimesUntilFilled) {
  using namespace std::chrono_literals;
  const auto& c = Context();
  SystemMetrics early;  // a snapshot that failed after its time stamp
  early.Timestamp = August20();
  SystemMetrics full;
  full.Timestamp = August20(250ms);
  full.ProcessId = 4242;
  full.ProcessName = "tovrik";
  // Crosses midnight backwards: 10:15:30 on the 20th less 26 hours is 08:15:30 on the 19th, and
  // less 3 minutes 4 seconds is 08:12:26.
  full.StartTime = August20(-26h - 3min - 4s);
  full.WorkingSetMB = 41;
  full.PrivateMemoryMB = 12;
  full.VirtualMemoryMB = 8589934592;  // beyond 32 bits
  full.ThreadCount = 9;
  full.HandleCount = 17;
  full.TotalProcessorTimeMs = 1234.5678;
  // Small enough for the exponent form, so it is expected as 1E-05, next to 1234.5678 in plain
  // form.
  full.UserProcessorTimeMs = 0.00001;
  // Written as 3.04:05:06.7890000, with the days before the first dot. A duration pads its
  // fraction to seven digits, whereas the 250 ms in the time stamp above shrink to .25.
  full.SystemUptime = 3 * 24h + 4h + 5min + 6s + 789ms;
  full.ProcessorCount = 8;
  full.Is64BitProcess = true;
  full.Is64BitOperatingSystem = true;
  full.TotalMemoryMB = 3;
  // Starts with a comma because each case puts the opening brace and its own timestamp member in
  // front of it.
  const std::string kUnfilledAfterTimestamp =
      R"(,"processId":0,"processName":"","startTime":"0001-01-01T00:00:00",)"
      R"("workingSetMB":0,"privateMemoryMB":0,"virtualMemoryMB":0,)"
      R"("threadCount":0,"handleCount":0,"totalProcessorTimeMs":0,)"
      R"("userProcessorTimeMs":0,"systemUptime":"00:00:00",)"
      R"("processorCount":0,"is64BitProcess":false,)"
      R"("is64BitOperatingSystem":false,"gen0Collections":0,)"
      R"("gen1Collections":0,"gen2Collections":0,"totalMemoryMB":0})";
  ExpectGolden({
      {"nothing filled", c.Serialize(SystemMetrics{}, c.SystemMetrics()),
       R"({"timestamp":"0001-01-01T00:00:00")" + kUnfilledAfterTimestamp},
      {"failed after the time stamp", c.Serialize(early, c.SystemMetrics()),
       R"({"timestamp":"2025-08-20T10:15:30Z")" + kUnfilledAfterTimestamp},
      {"filled", c.Serialize(full),
       R"({"timestamp":"2025-08-20T10:15:30.25Z","processId":4242,)"
       R"("processName":"tovrik","startTime":"2025-08-19T08:12:26Z",)"
       R"("workingSetMB":41,"privateMemoryMB":12,)"
       R"("virtualMemoryMB":8589934592,"threadCount":9,"handleCount":17,)"
       R"("totalProcessorTimeMs":1234.5678,"userProcessorTimeMs":1E-05,)"
       R"("systemUptime":"3.04:05:06.7890000","processorCount":8,)"
       R"("is64BitProcess":true,"is64BitOperatingSystem":true,)"
       R"("gen0Collections":0,"gen1Collections":0,"gen2Collections":0,)"
       R"("totalMemoryMB":3})"},
  });
}

TEST(JsonContractsTest, TextsAreEscapedInsideBodies) {
  // Given texts of every escaping class, the body stays pure ASCII.
  const auto& c = Context();
  ExpectGolden({
      {"line feed, slash, html characters",
       c.Serialize(ErrorResponse("a\nb/c <&>+ `x`")),
       R"({"error":"a\nb/c \u003C\u0026\u003E\u002B \u0060x\u0060"})"},
      {"non-ASCII and beyond the basic plane",
       c.Serialize(ErrorResponse("caf\u00E9 \U0001F600")),
       R"({"error":"caf\u00E9 \uD83D\uDE00"})"},
      {"control characters and quotes",
       c.Serialize(ErrorResponse("\t\x01\"\x7F")),
       R"({"error":"\t\u0001\u0022\u007F"})"},
  });
}

TEST(JsonContractsTest, InstallRequestWriterUsesTheMapForm) {
  RequestEnvironmentMap env;
  env.Set("A", "1");
  env.Set("b'", std::nullopt);
  JsonWriter writer(Context().Names());
  WriteJson(
      InstallProfileRequest("web", std::nullopt, "", std::nullopt, "web", env),
      writer);
  EXPECT_EQ(R"({"name":"web","path":null,"arguments":"",)"
            R"("workingDirectory":null,"killPattern":"web",)"
            R"("environmentVariables":{"A":"1","b\u0027":null}})",
            writer.Release());
  // The writer can be used again because Release left it empty. Here the whole map is missing,
  // which must give null and not an empty object.
  WriteJson(InstallProfileRequest(std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt),
            writer);
  EXPECT_EQ(R"({"name":null,"path":null,"arguments":null,)"
            R"("workingDirectory":null,"killPattern":null,)"
            R"("environmentVariables":null})",
            writer.Release());
}

}  // namespace
}  // namespace tovrik
