#include "config/logger_helper.h"

#include <atomic>

#include "config/console_log_sink.h"

namespace tovrik::LoggerHelper {
namespace {

// Written once by the server start-up, read by every GetLogger call.
std::atomic<std::shared_ptr<const LoggerFactory>>& SharedFactory() {
  // Starts null, which GetLogger reads as not set.
  static std::atomic<std::shared_ptr<const LoggerFactory>> factory;
  return factory;
}

}  // namespace

Logger GetLogger(std::string category) {
  std::shared_ptr<const LoggerFactory> shared = SharedFactory().load();
  if (shared) return shared->CreateLogger(std::move(category));
  // No one else holds this factory; the returned Logger's shared_ptr keeps it alive.
  auto fallback = std::make_shared<const LoggerFactory>(
      std::make_shared<ConsoleLogSink>(ConsoleLogOptions{}),
      LogLevel::kInformation);
  return fallback->CreateLogger(std::move(category));
}

void SetSharedFactory(std::shared_ptr<const LoggerFactory> factory) {
  SharedFactory().store(std::move(factory));
}

std::shared_ptr<const LoggerFactory> GetSharedFactory() {
  return SharedFactory().load();
}

}  // namespace tovrik::LoggerHelper
