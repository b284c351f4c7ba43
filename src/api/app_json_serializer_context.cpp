/*
 * Hands handlers the shared serializer context and the contract of each body type. The accessors
 * read no member of the context: each dereferences a constexpr kJsonContract entry, so the
 * references they return stay valid for the whole process. A handler passes such a reference to
 * Serialize(), which runs its writer with the context's name table.
 */
#include "api/app_json_serializer_context.h"

namespace tovrik {

const AppJsonSerializerContext& AppJsonSerializerContext::Default() {
  // If the constructor throws, the static stays uninitialized and the next call tries again.
  static const AppJsonSerializerContext* const instance =
      new AppJsonSerializerContext();  // never destroyed: used until exit
  return *instance;
}

// Inside the class scope the accessor's name hides the type, so the body needs tovrik::; the
// return type is looked up before that scope is entered.
const JsonTypeInfo<ApiInfoResponse>& AppJsonSerializerContext::ApiInfoResponse()
    const {
  // The dereference is unchecked here and in the accessors below: it relies on the header's
  // registration of the type.
  return *kJsonContract<tovrik::ApiInfoResponse>;
}

const JsonTypeInfo<BatchUpdateResponse>&
AppJsonSerializerContext::BatchUpdateResponse() const {
  return *kJsonContract<tovrik::BatchUpdateResponse>;
}

const JsonTypeInfo<ErrorResponse>& AppJsonSerializerContext::ErrorResponse()
    const {
  return *kJsonContract<tovrik::ErrorResponse>;
}

const JsonTypeInfo<GuardianStatusResponse>&
AppJsonSerializerContext::GuardianStatusResponse() const {
  return *kJsonContract<tovrik::GuardianStatusResponse>;
}

const JsonTypeInfo<InstallProfileResponse>&
AppJsonSerializerContext::InstallProfileResponse() const {
  return *kJsonContract<tovrik::InstallProfileResponse>;
}

const JsonTypeInfo<ProcessMetrics>& AppJsonSerializerContext::ProcessMetrics()
    const {
  return *kJsonContract<tovrik::ProcessMetrics>;
}

const JsonTypeInfo<ProfilesResponse>&
AppJsonSerializerContext::ProfilesResponse() const {
  return *kJsonContract<tovrik::ProfilesResponse>;
}

const JsonTypeInfo<StartProcessResponse>&
AppJsonSerializerContext::StartProcessResponse() const {
  return *kJsonContract<tovrik::StartProcessResponse>;
}

const JsonTypeInfo<StopProcessResponse>&
AppJsonSerializerContext::StopProcessResponse() const {
  return *kJsonContract<tovrik::StopProcessResponse>;
}

const JsonTypeInfo<SystemMetrics>& AppJsonSerializerContext::SystemMetrics()
    const {
  return *kJsonContract<tovrik::SystemMetrics>;
}

const JsonTypeInfo<UninstallProfileResponse>&
AppJsonSerializerContext::UninstallProfileResponse() const {
  return *kJsonContract<tovrik::UninstallProfileResponse>;
}

const JsonTypeInfo<UpdateProcessResponse>&
AppJsonSerializerContext::UpdateProcessResponse() const {
  return *kJsonContract<tovrik::UpdateProcessResponse>;
}

const JsonTypeInfo<ValidationResult>&
AppJsonSerializerContext::ValidationResult() const {
  return *kJsonContract<tovrik::ValidationResult>;
}

}  // namespace tovrik
