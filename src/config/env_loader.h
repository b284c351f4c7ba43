// EnvLoader owns the one configuration source of the program: the
// environment file, read into the process-wide settings table and copied
// into the process environment, and the lookups that answer every setting
// (the table first, then the process environment, then the caller's
// default). The table only grows: a key once loaded keeps its last value for
// the life of the process. Loads are serialised with each other and with
// lookups by one lock, so a lookup sees each key before or after a load.
// Nothing here throws to its caller beyond std::bad_alloc; load problems are
// logged under the category "EnvLoader".

#ifndef TOVRIK_CONFIG_ENV_LOADER_H_
#define TOVRIK_CONFIG_ENV_LOADER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ordered_map.h"

namespace tovrik::EnvLoader {

// The file that Load reads: "<exe name>.env" beside the executable when it
// exists, else "tovrik.env" in the current folder (returned also when it
// does not exist).
std::string LocateEnvironmentFile();

// Loads LocateEnvironmentFile(). Never fails to its caller.
void Load() noexcept;

// Merges the file at `path` into the table, then copies the whole table into
// the process environment, except entries that a started program could not
// receive (a NUL, an entry too long, or past the table's share of a child's
// environment), each left out with a Warning. Logs a Warning when there is
// no file and an Error when reading or setting a variable fails. Never fails
// to its caller.
void LoadFromFile(const std::string& path) noexcept;

// Applies one line of the file to the table.
void ProcessLine(std::string_view line);

// The table's value of `key` (even when empty), else the process
// environment's, else absent.
std::optional<std::string> Get(const std::string& key);

// Get(key), or `default_value` when that is absent.
std::string Get(const std::string& key, std::string_view default_value);

// Get read as a 32-bit integer; `default_value` when absent or unreadable.
int32_t GetInt(const std::string& key, int32_t default_value);

// Get read as a flag word; `default_value` when absent or not a flag word.
bool GetBool(const std::string& key, bool default_value);

// A copy of the settings table, in first-insertion order.
OrderedMap<std::string> LoadedVariables();

// Empties the settings table (tests only: the program never forgets a key).
// The process environment is left as it is.
void ResetForTesting();

}  // namespace tovrik::EnvLoader

#endif  // TOVRIK_CONFIG_ENV_LOADER_H_
