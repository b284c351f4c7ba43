// ProfileManagementService adds a profile block to the environment file and
// removes one from it, then reloads the file into the settings table. It
// edits text lines only and never touches a profile table. Each operation
// holds an advisory lock on the file itself (FileLock) from its read to its
// rewrite, and against this process's other threads to the end of its
// reload, so installs and removals of this and other processes never lose
// each other's blocks; the rewrite is atomic where the folder may be
// written, else in place. Values that would leave their line, hold a
// control character or be too long to pass to a started program are
// refused. Keeps no state, writes no log lines, never throws: failures come
// back in the result. Thread-safe.

#ifndef TOVRIK_CONFIG_PROFILE_MANAGEMENT_SERVICE_H_
#define TOVRIK_CONFIG_PROFILE_MANAGEMENT_SERVICE_H_

#include <string>

#include "config/process_profile.h"

namespace tovrik {

struct [[nodiscard]] ProfileOperationResult {
  bool Success = false;
  std::string Message;  // told to the user on success and on failure
};

namespace ProfileManagementService {

// The file both operations edit: the one EnvLoader::Load reads, returned
// also when it does not exist.
std::string GetEnvironmentFilePath();

// Appends the block of `profile` (Name and Path filled by the caller) under
// the smallest free number, creating the file when missing. Fails when a
// name line already holds the name, a value holds a line break or another
// control character but tab, a value is longer than 32768 bytes, or the file
// cannot be made, read or written; the file is then left as it was (a file
// made for the lock stays, empty).
ProfileOperationResult InstallProfile(const ProcessProfile& profile) noexcept;

// Removes the block of the first name line holding `name` (exact case) and
// collapses runs of blank lines. Fails when no regular file or no such line
// exists (not found), or the file cannot be read or written.
ProfileOperationResult UninstallProfile(const std::string& name) noexcept;

}  // namespace ProfileManagementService
}  // namespace tovrik

#endif  // TOVRIK_CONFIG_PROFILE_MANAGEMENT_SERVICE_H_
