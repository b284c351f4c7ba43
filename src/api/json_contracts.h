// The JSON writers of the API records and of the validation and health
// records that handlers send as they come, one per record: each emits its
// record's members in their fixed order, every member also when it holds no
// value (written null), lists as arrays (an empty list is []). Overload
// resolution on the record type is the compile-time mapping from a type to its
// writer; the registry (app_json_serializer_context.h) names them. The writer
// of InstallProfileRequest (environment map as an object of texts or nulls) is
// used only to check that a read request reads back the same; no route writes
// that type. Writing throws only what JsonWriter throws (std::bad_alloc, and
// std::invalid_argument for a double that is not finite).

#ifndef TOVRIK_API_JSON_CONTRACTS_H_
#define TOVRIK_API_JSON_CONTRACTS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/api_profile_records.h"
#include "api/api_records.h"
#include "api/json_writer.h"
#include "config/validation_result.h"
#include "supervision/health_metrics.h"

namespace tovrik {

void WriteJson(const ApiInfoResponse& value, JsonWriter& writer);
void WriteJson(const ErrorResponse& value, JsonWriter& writer);
void WriteJson(const StartProcessResponse& value, JsonWriter& writer);
void WriteJson(const StopProcessResponse& value, JsonWriter& writer);
void WriteJson(const UpdateProcessResponse& value, JsonWriter& writer);
void WriteJson(const BatchUpdateResponse& value, JsonWriter& writer);
void WriteJson(const UpdateResult& value, JsonWriter& writer);
void WriteJson(const ProfilesResponse& value, JsonWriter& writer);
void WriteJson(const ProfileInfo& value, JsonWriter& writer);
void WriteJson(const InstallProfileResponse& value, JsonWriter& writer);
void WriteJson(const UninstallProfileResponse& value, JsonWriter& writer);
void WriteJson(const GuardianStatusResponse& value, JsonWriter& writer);
void WriteJson(const ProcessStatus& value, JsonWriter& writer);
// "isValid" is not stored: it is written as whether Errors is empty.
void WriteJson(const ValidationResult& value, JsonWriter& writer);
// A time that was never filled is written as the zero time (no "Z").
void WriteJson(const SystemMetrics& value, JsonWriter& writer);
void WriteJson(const ProcessMetrics& value, JsonWriter& writer);
// "lastFailure" is null when the entry never failed a check.
void WriteJson(const ProfileMetric& value, JsonWriter& writer);

// A list of records: an array of their objects, [] when empty.
template <typename T>
void WriteJson(const std::vector<T>& items, JsonWriter& writer) {
  writer.BeginArray();
  for (const T& item : items) WriteJson(item, writer);
  writer.EndArray();
}

// Round-trip checks of the request reader only.
void WriteJson(const InstallProfileRequest& value, JsonWriter& writer);

// The value kinds that records hold, each on its own, as records write them:
// flags, numbers, texts, times, durations, lists of texts and text maps
// (an absent value is null).
void WriteFlag(const bool& value, JsonWriter& writer);
void WriteOptionalFlag(const std::optional<bool>& value, JsonWriter& writer);
void WriteDouble(const double& value, JsonWriter& writer);
void WriteTime(const std::chrono::system_clock::time_point& value,
               JsonWriter& writer);
void WriteOptionalTime(
    const std::optional<std::chrono::system_clock::time_point>& value,
    JsonWriter& writer);
void WriteDuration(const std::chrono::milliseconds& value, JsonWriter& writer);
void WriteInt32(const int32_t& value, JsonWriter& writer);
void WriteOptionalInt32(const std::optional<int32_t>& value,
                        JsonWriter& writer);
void WriteInt64(const int64_t& value, JsonWriter& writer);
void WriteText(const std::string& value, JsonWriter& writer);
void WriteTextList(const std::vector<std::string>& texts, JsonWriter& writer);
void WriteTextMap(const RequestEnvironmentMap& map, JsonWriter& writer);

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_CONTRACTS_H_
