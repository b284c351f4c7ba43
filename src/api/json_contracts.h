// The JSON writers of the API records, one per record: each emits its
// record's members in their fixed order, every member also when it holds no
// value (written null), lists as arrays (an empty list is []). Overload
// resolution on the record type is the compile-time mapping from a type to its
// writer; the registry (app_json_serializer_context.h) names them. The writer
// of InstallProfileRequest (environment map as an object of texts or nulls) is
// used only to check that a read request reads back the same; no route writes
// that type. Writing throws only what JsonWriter throws (std::bad_alloc).

#ifndef TOVRIK_API_JSON_CONTRACTS_H_
#define TOVRIK_API_JSON_CONTRACTS_H_

#include <vector>

#include "api/api_profile_records.h"
#include "api/api_records.h"
#include "api/json_writer.h"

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

// A list of records: an array of their objects, [] when empty.
template <typename T>
void WriteJson(const std::vector<T>& items, JsonWriter& writer) {
  writer.BeginArray();
  for (const T& item : items) WriteJson(item, writer);
  writer.EndArray();
}

// Round-trip checks of the request reader only.
void WriteJson(const InstallProfileRequest& value, JsonWriter& writer);

}  // namespace tovrik

#endif  // TOVRIK_API_JSON_CONTRACTS_H_
