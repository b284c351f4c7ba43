#include "server/config_endpoints.h"

#include <exception>
#include <string>

#include "api/api_records.h"
#include "config/configuration_validation.h"
#include "server/json_reply.h"

namespace tovrik::server {

Reply ValidateConfigurationEndpoint() {
  try {
    const ValidationResult result = EnvLoader::ValidateConfiguration();
    return JsonReply(result, result.Errors.empty() ? 200 : 400);
  } catch (const std::exception& e) {
    return JsonReply(
        ErrorResponse(std::string("Configuration validation failed: ") +
                      e.what()),
        500);
  }
}

}  // namespace tovrik::server
