// Every global setting of the program in one place: its key, its default
// and what it is for, with a typed read of each. A read goes through
// EnvLoader's lookups: the settings table loaded from the environment file
// first, then the process environment, then the default; a value that the
// typed lookup cannot read gives the default too (EnvLoader::GetInt,
// GetBool). The keys of the numbered profiles (PROCESS_<n>_...) belong to
// the profile loader. Reads never throw beyond std::bad_alloc and are
// thread-safe.

#ifndef TOVRIK_CONFIG_SETTINGS_H_
#define TOVRIK_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string>

#include "platform/conventions.h"

namespace tovrik::Settings {

struct TextSetting {
  const char* key;
  const char* fallback;
  // The value as written, even when empty; `fallback` when absent.
  std::string Read() const;
};

struct IntSetting {
  const char* key;
  int32_t fallback;
  // The value as a 32-bit integer; `fallback` when absent or unreadable.
  int32_t Read() const;
};

struct FlagSetting {
  const char* key;
  bool fallback;
  // The value as a flag word; `fallback` when absent or not a flag word.
  bool Read() const;
};

// A folder whose empty value counts as unset (blanks count as set).
struct FolderSetting {
  const char* key;
  const char* (*fallback)();
  // The value as written when set and not empty, else fallback().
  std::string Read() const;
};

// Control server.

// Address the server listens on; "0.0.0.0" is every interface.
inline constexpr TextSetting kApiHost{"API_HOST", "0.0.0.0"};
// TCP port the server listens on.
inline constexpr IntSetting kApiPort{"API_PORT", 3002};
// Whether start-up stops every profile's processes and starts its program.
inline constexpr FlagSetting kAutoStartEnabled{"AUTO_START_ENABLED", true};

// Logging.

// Folder created at start-up when missing (it stays empty); "" for none.
inline constexpr TextSetting kLogDirectory{"LOG_DIRECTORY", "logs"};
// Minimum level of the log output: a level name or number, or "info".
inline constexpr TextSetting kLogLevel{"LOG_LEVEL", "Information"};
// Megabytes of a log file; only configuration validation looks at it.
inline constexpr IntSetting kLogMaxFileSizeMb{"LOG_MAX_FILE_SIZE_MB", 10};
// Log files kept; only configuration validation looks at it.
inline constexpr IntSetting kLogMaxFiles{"LOG_MAX_FILES", 5};

// Guardian.

// Whether the guardian watches the profiles and restarts what is down.
inline constexpr FlagSetting kGuardianEnabled{"GUARDIAN_ENABLED", true};
// Milliseconds between the guardian's checks.
inline constexpr IntSetting kGuardianMonitorIntervalMs{
    "GUARDIAN_MONITOR_INTERVAL_MS", 2000};
// Restart attempts per profile, counted until its program runs again.
inline constexpr IntSetting kGuardianMaxRestartAttempts{
    "GUARDIAN_MAX_RESTART_ATTEMPTS", 3};
// Minutes at least between two restart attempts of a profile; a program
// running longer than this after an attempt gets its count back to 0.
inline constexpr IntSetting kGuardianRestartCooldownMinutes{
    "GUARDIAN_RESTART_COOLDOWN_MINUTES", 5};

// Packages.

// Folder that packages are saved and unpacked in; the system's default
// (platform/conventions.h) when unset or empty.
inline constexpr FolderSetting kServicesDownloadPath{
    "SERVICES_DOWNLOAD_PATH", &platform::DefaultServicesRoot};
// Default of every profile's UseVersionedFolders.
inline constexpr FlagSetting kVersionFolderEnabled{"VERSION_FOLDER_ENABLED",
                                                   true};
// Default of every profile's VersionRetentionCount.
inline constexpr IntSetting kVersionRetentionCount{"VERSION_RETENTION_COUNT",
                                                   3};

}  // namespace tovrik::Settings

#endif  // TOVRIK_CONFIG_SETTINGS_H_
