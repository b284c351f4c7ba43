// Pruning of version folders: the immediate sub-folders of a profile's base
// folder, each named after the version it holds. SelectForDeletion is the
// rule alone, over names and creation times; Prune lists the folders, applies
// the rule and deletes, logging each step under the caller's logger. Prune
// never fails to its caller: a folder that cannot be deleted is a warning
// and the next one follows, a listing that fails is an error that ends the
// run. Thread-safe (no shared state).

#ifndef TOVRIK_SUPERVISION_VERSION_FOLDERS_H_
#define TOVRIK_SUPERVISION_VERSION_FOLDERS_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "config/logger.h"

namespace tovrik::VersionFolders {

struct Folder {
  std::string name;  // the version name
  std::chrono::system_clock::time_point created;
};

// The names to delete, newest first, from `folders` in listing order:
// ordered newest first (stable), the current version's folder counts as one
// of the `retention` places only when it is listed, and the newest others
// fill the remaining places. Nothing is deleted when `retention` <= 0.
std::vector<std::string> SelectForDeletion(std::vector<Folder> folders,
                                           int32_t retention,
                                           const std::string& current);

// The immediate sub-folders of `base` with their creation times, in the
// order the listing gave them.
Result<std::vector<Folder>> List(const std::string& base);

// Deletes the folders of `base` beyond `retention`, keeping `current` when
// its folder exists. Nothing happens when `base` is not a folder.
void Prune(const std::string& base, int32_t retention,
           const std::string& current, const std::string& profile_name,
           const Logger& log) noexcept;

}  // namespace tovrik::VersionFolders

#endif  // TOVRIK_SUPERVISION_VERSION_FOLDERS_H_
