#include "api/json_contracts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/app_json_serializer_context.h"

namespace tovrik {
namespace {

const AppJsonSerializerContext& Context() {
  return AppJsonSerializerContext::Default();
}

struct Golden {
  std::string_view label;
  std::string written;
  std::string_view want;
};

void ExpectGolden(const std::vector<Golden>& cases) {
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.want, c.written);
  }
}

UpdateResult SkippedRow() {
  return UpdateResult("web", false, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, "No ZIP URL configured", true, std::nullopt,
                      std::nullopt);
}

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
  EXPECT_EQ(45u, c.Serialize(ErrorResponse("Profile 'web' not found")).size());
}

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
