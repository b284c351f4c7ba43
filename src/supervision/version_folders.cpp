#include "supervision/version_folders.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/path_text.h"

namespace tovrik::VersionFolders {
namespace {

namespace fs = std::filesystem;

void DeleteFolder(const std::string& base, const std::string& version,
                  const std::string& profile_name, const Logger& log) {
  log.Information("Deleting old version {Version} for {Name}", version,
                  profile_name);
  const fs::path folder = platform::PathOf(base) / platform::PathOf(version);
  const std::error_code ec = platform::RemoveTree(platform::TextOf(folder));
  if (ec) {
    log.LogError(LogLevel::kWarning,
                 Status::Error("delete " + platform::TextOf(folder) + ": " +
                               ec.message()),
                 "Failed to delete old version {Version} for {Name}", version,
                 profile_name);
  }
}

}  // namespace

std::vector<std::string> SelectForDeletion(std::vector<Folder> folders,
                                           int32_t retention,
                                           const std::string& current) {
  if (retention <= 0) return {};
  // Equal times stay in listing order, so of two folders created at the same moment the one listed
  // first is kept first.
  std::stable_sort(
      folders.begin(), folders.end(),
      [](const Folder& a, const Folder& b) { return a.created > b.created; });
  // The current version goes in before any other, so it survives even as the oldest. With
  // retention 2, folders v4, v3, v2, v1 from newest to oldest and v1 current, kept starts at 1, v4
  // fills the last place, and v3 and v2 are returned.
  std::set<std::string> keep = {current};
  int64_t kept = std::any_of(folders.begin(), folders.end(),
                             [&](const Folder& f) { return f.name == current; })
                     ? 1
                     : 0;
  for (const Folder& f : folders) {
    if (kept >= retention) break;
    if (keep.insert(f.name).second) ++kept;
  }
  std::vector<std::string> doomed;
  for (const Folder& f : folders) {
    if (!keep.contains(f.name)) doomed.push_back(f.name);
  }
  return doomed;
}

Result<std::vector<Folder>> List(const std::string& base) {
  std::vector<Folder> folders;
  std::error_code ec;
  for (fs::directory_iterator it(platform::PathOf(base), ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    Result<platform::FileCreation> created =
        platform::CreationTime(platform::TextOf(it->path()));
    if (!created.ok()) return created.status();
    folders.push_back({platform::TextOf(it->path().filename()), created->time});
  }
  if (ec) return Status::Error("list " + base + ": " + ec.message());
  return folders;
}

void Prune(const std::string& base, int32_t retention,
           const std::string& current, const std::string& profile_name,
           const Logger& log) noexcept {
  try {
    if (!platform::IsDirectory(base)) return;
    Result<std::vector<Folder>> listed = List(base);
    if (!listed.ok()) {
      log.LogError(LogLevel::kError, listed.status(),
                   "Error cleaning up old versions for {Name}", profile_name);
      return;
    }
    for (const std::string& version :
         SelectForDeletion(std::move(listed).value(), retention, current)) {
      DeleteFolder(base, version, profile_name, log);
    }
  } catch (const std::exception& e) {
    log.LogError(LogLevel::kError, e,
                 "Error cleaning up old versions for {Name}", profile_name);
  }
}

}  // namespace tovrik::VersionFolders
