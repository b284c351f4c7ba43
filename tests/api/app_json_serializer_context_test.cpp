/*
 * Checks the registry that pairs C++ types with their JSON contracts, through its three entrances:
 * named accessors, lookup by type, and Serialize. The first tests cover the shared instance and
 * which contracts can write; the next compare exact output text for plain values and for two
 * look-alike responses. The last walks the name table by index. The tests share no state beyond
 * the default instance.
 */
#include "api/app_json_serializer_context.h"

#include <gtest/gtest.h>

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

TEST(AppJsonSerializerContextTest, AccessorsNameTheContractOfTheirType) {
  const auto& c = AppJsonSerializerContext::Default();
  struct Case {
    std::string_view type_name;
    bool has_writer;
  };
  const Case kCases[] = {
      {c.ApiInfoResponse().type_name, c.ApiInfoResponse().write != nullptr},
      {c.BatchUpdateResponse().type_name,
       c.BatchUpdateResponse().write != nullptr},
      {c.ErrorResponse().type_name, c.ErrorResponse().write != nullptr},
      {c.GuardianStatusResponse().type_name,
       c.GuardianStatusResponse().write != nullptr},
      {c.InstallProfileResponse().type_name,
       c.InstallProfileResponse().write != nullptr},
      {c.ProcessMetrics().type_name, c.ProcessMetrics().write != nullptr},
      {c.ProfilesResponse().type_name, c.ProfilesResponse().write != nullptr},
      {c.StartProcessResponse().type_name,
       c.StartProcessResponse().write != nullptr},
      {c.StopProcessResponse().type_name,
       c.StopProcessResponse().write != nullptr},
      {c.SystemMetrics().type_name, c.SystemMetrics().write != nullptr},
      {c.UninstallProfileResponse().type_name,
       c.UninstallProfileResponse().write != nullptr},
      {c.UpdateProcessResponse().type_name,
       c.UpdateProcessResponse().write != nullptr},
      {c.ValidationResult().type_name, c.ValidationResult().write != nullptr},
  };
  const std::string_view kWant[] = {"ApiInfoResponse",
                                    "BatchUpdateResponse",
                                    "ErrorResponse",
                                    "GuardianStatusResponse",
                                    "InstallProfileResponse",
                                    "ProcessMetrics",
                                    "ProfilesResponse",
                                    "StartProcessResponse",
                                    "StopProcessResponse",
                                    "SystemMetrics",
                                    "UninstallProfileResponse",
                                    "UpdateProcessResponse",
                                    "ValidationResult"};
  // The arrays are matched by index: a new accessor needs its row at the same position in both, or
  // the names after it no longer line up.
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kWant[i]);
    EXPECT_EQ(kWant[i], kCases[i].type_name);
    EXPECT_TRUE(kCases[i].has_writer);
  }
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

TEST(AppJsonSerializerContextTest, NameTableHoldsSeventyCamelCaseNames) {
  const JsonNameTable& names = AppJsonSerializerContext::Default().Names();
  std::set<std::string_view> distinct;
  // The cast relies on the ids running from 0 to kJsonNameCount - 1 without gaps.
  for (size_t i = 0; i < kJsonNameCount; ++i) {
    const auto id = static_cast<JsonName>(i);
    const std::string_view text = JsonNameText(id);
    SCOPED_TRACE(std::string(text));
    distinct.insert(text);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text[0] >= 'a' && text[0] <= 'z');
    // The table holds the name with its quotes, colon and optional leading comma already attached,
    // so a member's start can be emitted as one piece: "workingSetMB": for the first member and
    // ,"workingSetMB": for a later one.
    EXPECT_EQ("\"" + std::string(text) + "\":", names.First(id));
    EXPECT_EQ(",\"" + std::string(text) + "\":", names.AfterComma(id));
  }
  EXPECT_EQ(70u, kJsonNameCount);
  // The set drops duplicates, so 70 here means no two ids share a text.
  EXPECT_EQ(70u, distinct.size());
  // Digits and capitals inside a name pass the loop's first-letter check unseen, so exact
  // spellings are pinned here.
  EXPECT_EQ("processesKilled", JsonNameText(JsonName::kProcessesKilled));
  EXPECT_EQ("is64BitProcess", JsonNameText(JsonName::kIs64BitProcess));
  EXPECT_EQ("workingSetMB", JsonNameText(JsonName::kWorkingSetMB));
}

}  // namespace
}  // namespace tovrik
