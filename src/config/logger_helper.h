// LoggerHelper hands out loggers by category to the namespaces of free
// functions (EnvLoader, ProcessManager, ...), which cannot be handed one.
// Before SetSharedFactory is called (always in command mode, and during the
// server's start-up) each GetLogger call makes a fresh console set-up with
// minimum level Information and no time stamps; afterwards every logger comes
// from the shared set-up. A logger taken before the switch stays a fallback
// logger. Thread-safe; never throws beyond std::bad_alloc.

#ifndef TOVRIK_CONFIG_LOGGER_HELPER_H_
#define TOVRIK_CONFIG_LOGGER_HELPER_H_

#include <memory>
#include <string>

#include "config/logger.h"

namespace tovrik::LoggerHelper {

// A logger of `category` from the shared set-up, or a fallback logger.
Logger GetLogger(std::string category);

// Stores the shared logging set-up. Called once by the server start-up,
// before any other thread logs; never cleared.
void SetSharedFactory(std::shared_ptr<const LoggerFactory> factory);

// The shared logging set-up, or nullptr before SetSharedFactory (for tests
// that put back the set-up they found).
std::shared_ptr<const LoggerFactory> GetSharedFactory();

}  // namespace tovrik::LoggerHelper

#endif  // TOVRIK_CONFIG_LOGGER_HELPER_H_
