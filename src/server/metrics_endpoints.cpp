/*
 * Turns health snapshots into JSON replies; both handlers share one helper that turns an exception
 * into a 500 reply.
 */
#include "server/metrics_endpoints.h"

#include <exception>
#include <string>

#include "api/api_records.h"
#include "server/json_reply.h"
#include "supervision/health_check_service.h"

namespace tovrik::server {
namespace {

Reply Failed(const char* prefix, const std::exception& e) {
  return JsonReply(ErrorResponse(prefix + std::string(e.what())), 500);
}

}  // namespace

Reply SystemMetricsEndpoint() {
  try {
    // The serialization runs inside the try as well, so an error while writing the JSON also ends
    // in Failed().
    return JsonReply(HealthCheckService::GetSystemMetrics());
  } catch (const std::exception& e) {
    return Failed("Failed to get system metrics: ", e);
  }
}

Reply ProcessMetricsEndpoint() {
  try {
    return JsonReply(HealthCheckService::GetProcessMetrics());
  } catch (const std::exception& e) {
    return Failed("Failed to get process metrics: ", e);
  }
}

}  // namespace tovrik::server
