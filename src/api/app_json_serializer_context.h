// AppJsonSerializerContext is the type registry of the JSON wire format: one
// process-wide instance, Default(), created on first use (exactly once, also
// when threads race) and never changed afterwards. It holds the table of
// encoded member names that every write reuses and names the contract of each
// type that a handler sends as a body. A contract (JsonTypeInfo<T>) is the
// type's name and its writer. The mapping from a type to its contract is made
// at compile time (kJsonContract<T>); a type that is not registered has no
// contract (GetTypeInfo<T>() answers nullptr, and Serialize does not compile).
// Registered without a wire form (a contract without a writer): the profile
// types, the profile map, the four process-control results, and
// InstallProfileRequest, which is only read (install_profile_request_reader.h).
// The value kinds inside records (flags, numbers, texts, times, durations,
// lists of texts, text maps, optional values) have contracts too; records
// write them through JsonWriter's forms.
// Serialize() throws what JsonWriter throws: std::bad_alloc, and
// std::invalid_argument for a double that is not finite. Thread-safe.

#ifndef TOVRIK_API_APP_JSON_SERIALIZER_CONTEXT_H_
#define TOVRIK_API_APP_JSON_SERIALIZER_CONTEXT_H_

#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/json_contracts.h"
#include "api/json_names.h"
#include "api/json_writer.h"
#include "base/ordered_map.h"

namespace tovrik {

struct ProcessProfile;
struct ProcessProfiles;
struct ProcessStartResult;
struct ProcessStopResult;
struct ProcessUpdateResult;
struct DownloadResult;

template <typename T>
struct JsonTypeInfo {
  std::string_view type_name;
  void (*write)(const T&, JsonWriter&);  // nullptr: no wire form
  bool has_wire_form;                    // write != nullptr
};

// The compile-time registry: a contract for every registered type, nothing
// for any other type.
template <typename T>
inline constexpr std::optional<JsonTypeInfo<T>> kJsonContract = std::nullopt;

template <typename T>
constexpr std::optional<JsonTypeInfo<T>> RegisterJsonType(
    std::string_view type_name, void (*write)(const T&, JsonWriter&)) {
  return JsonTypeInfo<T>{type_name, write, true};
}
template <typename T>
constexpr std::optional<JsonTypeInfo<T>> RegisterJsonType(
    std::string_view type_name, std::nullptr_t) {
  return JsonTypeInfo<T>{type_name, nullptr, false};
}

#define TOVRIK_JSON_CONTRACT(Type, name, writer)                           \
  template <>                                                              \
  inline constexpr std::optional<JsonTypeInfo<Type>> kJsonContract<Type> = \
      RegisterJsonType<Type>(name, writer)

// Declared in this order; the 13 body types have accessors below.
TOVRIK_JSON_CONTRACT(ProcessProfile, "ProcessProfile", nullptr);
TOVRIK_JSON_CONTRACT(ProcessProfiles, "ProcessProfiles", nullptr);
TOVRIK_JSON_CONTRACT(ProcessStartResult, "ProcessStartResult", nullptr);
TOVRIK_JSON_CONTRACT(ProcessStopResult, "ProcessStopResult", nullptr);
TOVRIK_JSON_CONTRACT(ProcessUpdateResult, "ProcessUpdateResult", nullptr);
TOVRIK_JSON_CONTRACT(DownloadResult, "DownloadResult", nullptr);
TOVRIK_JSON_CONTRACT(UpdateProcessResponse, "UpdateProcessResponse",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(OrderedMap<std::shared_ptr<ProcessProfile>>, "ProfileMap",
                     nullptr);
TOVRIK_JSON_CONTRACT(ApiInfoResponse, "ApiInfoResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(ErrorResponse, "ErrorResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(StartProcessResponse, "StartProcessResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(StopProcessResponse, "StopProcessResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(ProfilesResponse, "ProfilesResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(ProfileInfo, "ProfileInfo", &WriteJson);
TOVRIK_JSON_CONTRACT(std::vector<ProfileInfo>, "list of ProfileInfo",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(InstallProfileRequest, "InstallProfileRequest", nullptr);
TOVRIK_JSON_CONTRACT(InstallProfileResponse, "InstallProfileResponse",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(UninstallProfileResponse, "UninstallProfileResponse",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(GuardianStatusResponse, "GuardianStatusResponse",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(ProcessStatus, "ProcessStatus", &WriteJson);
TOVRIK_JSON_CONTRACT(std::vector<ProcessStatus>, "list of ProcessStatus",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(BatchUpdateResponse, "BatchUpdateResponse", &WriteJson);
TOVRIK_JSON_CONTRACT(UpdateResult, "UpdateResult", &WriteJson);
TOVRIK_JSON_CONTRACT(std::vector<UpdateResult>, "list of UpdateResult",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(SystemMetrics, "SystemMetrics", &WriteJson);
TOVRIK_JSON_CONTRACT(ProcessMetrics, "ProcessMetrics", &WriteJson);
TOVRIK_JSON_CONTRACT(ProfileMetric, "ProfileMetric", &WriteJson);
TOVRIK_JSON_CONTRACT(std::vector<ProfileMetric>, "list of ProfileMetric",
                     &WriteJson);
TOVRIK_JSON_CONTRACT(ValidationResult, "ValidationResult", &WriteJson);
// The value kinds these records hold. The two lists of texts (the fixed
// endpoint list and the growable message lists) are one C++ type.
TOVRIK_JSON_CONTRACT(bool, "flag", &WriteFlag);
TOVRIK_JSON_CONTRACT(std::optional<bool>, "optional flag", &WriteOptionalFlag);
TOVRIK_JSON_CONTRACT(double, "double", &WriteDouble);
TOVRIK_JSON_CONTRACT(std::chrono::system_clock::time_point, "time", &WriteTime);
TOVRIK_JSON_CONTRACT(std::optional<std::chrono::system_clock::time_point>,
                     "optional time", &WriteOptionalTime);
TOVRIK_JSON_CONTRACT(std::chrono::milliseconds, "duration", &WriteDuration);
TOVRIK_JSON_CONTRACT(int32_t, "32-bit integer", &WriteInt32);
TOVRIK_JSON_CONTRACT(std::optional<int32_t>, "optional 32-bit integer",
                     &WriteOptionalInt32);
TOVRIK_JSON_CONTRACT(int64_t, "64-bit integer", &WriteInt64);
TOVRIK_JSON_CONTRACT(std::string, "text", &WriteText);
TOVRIK_JSON_CONTRACT(std::vector<std::string>, "list of text", &WriteTextList);
TOVRIK_JSON_CONTRACT(RequestEnvironmentMap, "map of text to text",
                     &WriteTextMap);

#undef TOVRIK_JSON_CONTRACT

class AppJsonSerializerContext {
 public:
  // The one registry of the process.
  static const AppJsonSerializerContext& Default();

  AppJsonSerializerContext(const AppJsonSerializerContext&) = delete;
  AppJsonSerializerContext& operator=(const AppJsonSerializerContext&) = delete;

  // The contracts of the types that handlers send as bodies. (Qualified
  // names: each accessor is named as its type.)
  const JsonTypeInfo<tovrik::ApiInfoResponse>& ApiInfoResponse() const;
  const JsonTypeInfo<tovrik::BatchUpdateResponse>& BatchUpdateResponse() const;
  const JsonTypeInfo<tovrik::ErrorResponse>& ErrorResponse() const;
  const JsonTypeInfo<tovrik::GuardianStatusResponse>& GuardianStatusResponse()
      const;
  const JsonTypeInfo<tovrik::InstallProfileResponse>& InstallProfileResponse()
      const;
  const JsonTypeInfo<tovrik::ProcessMetrics>& ProcessMetrics() const;
  const JsonTypeInfo<tovrik::ProfilesResponse>& ProfilesResponse() const;
  const JsonTypeInfo<tovrik::StartProcessResponse>& StartProcessResponse()
      const;
  const JsonTypeInfo<tovrik::StopProcessResponse>& StopProcessResponse() const;
  const JsonTypeInfo<tovrik::SystemMetrics>& SystemMetrics() const;
  const JsonTypeInfo<tovrik::UninstallProfileResponse>&
  UninstallProfileResponse() const;
  const JsonTypeInfo<tovrik::UpdateProcessResponse>& UpdateProcessResponse()
      const;
  const JsonTypeInfo<tovrik::ValidationResult>& ValidationResult() const;

  // The contract of T, or nullptr when T is not registered.
  template <typename T>
  static const JsonTypeInfo<T>* GetTypeInfo() {
    return kJsonContract<T> ? &*kJsonContract<T> : nullptr;
  }

  // The member names, encoded once.
  const JsonNameTable& Names() const { return names_; }

  // The UTF-8 JSON text of `value` written through `contract`.
  // REQUIRES: contract.write != nullptr.
  template <typename T>
  std::string Serialize(const T& value, const JsonTypeInfo<T>& contract) const {
    assert(contract.write != nullptr);
    JsonWriter writer(names_);
    contract.write(value, writer);
    return writer.Release();
  }

  // The same through T's own contract; only types with a wire form compile.
  template <typename T>
  std::string Serialize(const T& value) const {
    static_assert(kJsonContract<T> && kJsonContract<T>->has_wire_form,
                  "type has no JSON wire form");
    return Serialize(value, *kJsonContract<T>);
  }

 private:
  AppJsonSerializerContext() = default;

  JsonNameTable names_;
};

}  // namespace tovrik

#endif  // TOVRIK_API_APP_JSON_SERIALIZER_CONTEXT_H_
