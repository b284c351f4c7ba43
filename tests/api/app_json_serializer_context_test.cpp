#include "api/app_json_serializer_context.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/process_profile.h"
#include "supervision/results.h"

namespace tovrik {
namespace {

TEST(AppJsonSerializerContextTest, DefaultIsOneInstanceAcrossThreads) {
  // Given threads that all ask first at the same moment, they get one object.
  std::vector<const AppJsonSerializerContext*> seen(8);
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts, so each slot's address stays valid and
  // each thread writes a slot of its own without a lock.
  for (auto& slot : seen) {
    threads.emplace_back(
        [&slot] { slot = &AppJsonSerializerContext::Default(); });
  }
  // Joining first makes the slots' values visible to this thread; reading them earlier would be a
  // data race.
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(&AppJsonSerializerContext::Default(), p);
}

// Given an accessor's contract and a value of its type whose texts are all
// `marker`, the contract is the type's registered one and writes the value
// as one JSON object holding the marker, byte for byte what the type's own
// Serialize writes.
template <typename T>
void ExpectBodyContract(std::string_view label, const JsonTypeInfo<T>& contract,
                        const T& value, std::string_view marker) {
  SCOPED_TRACE(label);
  const auto& c = AppJsonSerializerContext::Default();
  EXPECT_EQ(AppJsonSerializerContext::GetTypeInfo<T>(), &contract);
  ASSERT_TRUE(contract.has_wire_form);
  ASSERT_NE(nullptr, contract.write);
  const std::string json = c.Serialize(value, contract);
  EXPECT_EQ(c.Serialize(value), json);
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(json, ec);
  ASSERT_FALSE(ec) << ec.message() << ": " << json;
  EXPECT_TRUE(parsed.is_object()) << json;
  EXPECT_NE(std::string::npos, json.find(marker)) << json;
}

TEST(AppJsonSerializerContextTest, EachBodyTypeWritesThroughItsOwnContract) {
  const auto& c = AppJsonSerializerContext::Default();
  const std::string m = "marker";
  ExpectBodyContract("ApiInfoResponse", c.ApiInfoResponse(),
                     ApiInfoResponse(m, m, {m}), m);
  ExpectBodyContract("BatchUpdateResponse", c.BatchUpdateResponse(),
                     BatchUpdateResponse(true, m, 0, 0, 0, {}), m);
  ExpectBodyContract("ErrorResponse", c.ErrorResponse(), ErrorResponse(m), m);
  ExpectBodyContract("GuardianStatusResponse", c.GuardianStatusResponse(),
                     GuardianStatusResponse({ProcessStatus(m, m, true, m)}), m);
  ExpectBodyContract("InstallProfileResponse", c.InstallProfileResponse(),
                     InstallProfileResponse(true, m, m, std::nullopt), m);
  ProcessMetrics processes;
  processes.Profiles.emplace_back().ProfileName = m;
  ExpectBodyContract("ProcessMetrics", c.ProcessMetrics(), processes, m);
  ExpectBodyContract("ProfilesResponse", c.ProfilesResponse(),
                     ProfilesResponse({ProfileInfo(m, m, m, false, true)}), m);
  ExpectBodyContract("StartProcessResponse", c.StartProcessResponse(),
                     StartProcessResponse(true, m, 1, m, m, std::nullopt), m);
  ExpectBodyContract("StopProcessResponse", c.StopProcessResponse(),
                     StopProcessResponse(true, m, 1, m, std::nullopt), m);
  SystemMetrics system;
  system.ProcessName = m;
  ExpectBodyContract("SystemMetrics", c.SystemMetrics(), system, m);
  ExpectBodyContract("UninstallProfileResponse", c.UninstallProfileResponse(),
                     UninstallProfileResponse(false, m, m, m), m);
  ExpectBodyContract(
      "UpdateProcessResponse", c.UpdateProcessResponse(),
      UpdateProcessResponse(true, m, m, 1, m, 0, m, m, std::nullopt, m, m), m);
  ExpectBodyContract("ValidationResult", c.ValidationResult(),
                     ValidationResult{{m}, {m}}, m);
}

TEST(AppJsonSerializerContextTest, InternalTypesAreRegisteredWithoutWireForm) {
  using C = AppJsonSerializerContext;
  const auto* profile = C::GetTypeInfo<ProcessProfile>();
  const auto* request = C::GetTypeInfo<InstallProfileRequest>();
  const auto* start = C::GetTypeInfo<ProcessStartResult>();
  // Fatal checks, because the lines below dereference these pointers.
  ASSERT_NE(nullptr, profile);
  ASSERT_NE(nullptr, request);
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(nullptr, profile->write);
  EXPECT_EQ(nullptr, request->write);  // read only
  EXPECT_EQ(nullptr, start->write);
  EXPECT_FALSE(profile->has_wire_form || request->has_wire_form ||
               start->has_wire_form);
  EXPECT_TRUE(C::GetTypeInfo<ErrorResponse>()->has_wire_form);
  EXPECT_NE(nullptr, C::GetTypeInfo<std::vector<UpdateResult>>()->write);
  EXPECT_NE(nullptr, C::GetTypeInfo<std::vector<ProfileMetric>>()->write);
  EXPECT_EQ("ProfileMetric", C::GetTypeInfo<ProfileMetric>()->type_name);
  // Types outside the registry have no contract.
  EXPECT_EQ(nullptr, C::GetTypeInfo<float>());
  // int32_t itself has a contract, but that does not extend to a vector of it.
  EXPECT_EQ(nullptr, C::GetTypeInfo<std::vector<int32_t>>());
  EXPECT_EQ(nullptr, C::GetTypeInfo<ProfileChangeResponse>());
}

TEST(AppJsonSerializerContextTest, ValueKindsHaveContractsOfTheirOwn) {
  using namespace std::chrono_literals;
  const auto& c = AppJsonSerializerContext::Default();
  using Time = std::chrono::system_clock::time_point;
  RequestEnvironmentMap map;
  map.Set("A", std::string("1"));
  // A key with no value is kept and written as null, not left out.
  map.Set("B", std::nullopt);
  EXPECT_EQ("true", c.Serialize(true));
  EXPECT_EQ("null", c.Serialize(std::optional<bool>()));
  EXPECT_EQ("0.1", c.Serialize(0.1));
  EXPECT_EQ("\"1970-01-01T00:00:01Z\"", c.Serialize(Time(1s)));
  EXPECT_EQ("null", c.Serialize(std::optional<Time>()));
  // 90061001 ms is 86400000 + 3600000 + 60000 + 1000 + 1, so one day, 01:01:01 and one
  // millisecond, with the fraction padded to seven digits.
  EXPECT_EQ("\"1.01:01:01.0010000\"", c.Serialize(90061001ms));
  EXPECT_EQ("-5", c.Serialize(int32_t{-5}));
  EXPECT_EQ("null", c.Serialize(std::optional<int32_t>()));
  // This is 2^53 + 1, which a double cannot hold; a detour through one would print
  // 9007199254740992.
  EXPECT_EQ("9007199254740993", c.Serialize(int64_t{9007199254740993}));
  EXPECT_EQ("\"\\u003Cb\\u003E\"", c.Serialize(std::string("<b>")));
  EXPECT_EQ("[\"a\",\"b\"]", c.Serialize(std::vector<std::string>{"a", "b"}));
  EXPECT_EQ("{\"A\":\"1\",\"B\":null}", c.Serialize(map));
  EXPECT_EQ("32-bit integer",
            AppJsonSerializerContext::GetTypeInfo<int32_t>()->type_name);
}

TEST(AppJsonSerializerContextTest, InstallAndUninstallStayDistinctContracts) {
  const auto& c = AppJsonSerializerContext::Default();
  EXPECT_NE(c.InstallProfileResponse().type_name,
            c.UninstallProfileResponse().type_name);
  // Equal arguments give equal JSON, so the type name is what tells the two contracts apart.
  const InstallProfileResponse install(true, "m", "p", std::nullopt);
  const UninstallProfileResponse uninstall(true, "m", "p", std::nullopt);
  EXPECT_EQ(c.Serialize(install), c.Serialize(uninstall));
}

// Every member name is distinct and encoded once in both of the forms a
// writer emits.
TEST(AppJsonSerializerContextTest, NameTableEncodesEachDistinctName) {
  const JsonNameTable& names = AppJsonSerializerContext::Default().Names();
  std::set<std::string_view> distinct;
  for (size_t i = 0; i < kJsonNameCount; ++i) {
    const auto id = static_cast<JsonName>(i);
    const std::string_view text = JsonNameText(id);
    SCOPED_TRACE(std::string(text));
    distinct.insert(text);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text[0] >= 'a' && text[0] <= 'z');
    EXPECT_EQ("\"" + std::string(text) + "\":", names.First(id));
    EXPECT_EQ(",\"" + std::string(text) + "\":", names.AfterComma(id));
  }
  EXPECT_EQ(kJsonNameCount, distinct.size());
}

}  // namespace
}  // namespace tovrik
