// The operations a process update is made of, behind one interface: process
// control (stop, liveness, download, pruning, start), the file work on the
// old installation, and the clock and pauses. The process-wide default wires
// them to ProcessManager, ProcessDownloader, std::filesystem, the system
// clock and real sleeps; a test swaps in a fake with ScopedUpdateOps to see
// and steer every step without waiting. The real operations throw nothing
// beyond std::bad_alloc; ClassifyFileError is pure. The default is stateless
// and thread-safe.

#ifndef TOVRIK_SUPERVISION_UPDATE_OPS_H_
#define TOVRIK_SUPERVISION_UPDATE_OPS_H_

#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "base/status.h"
#include "config/process_profile.h"
#include "platform/swappable.h"
#include "supervision/results.h"

namespace tovrik {

// How a file operation failed, as the update tells the cases apart.
enum class FileError { kNone, kIo, kAccessDenied, kOther };

// A folder removal's outcome: its failure ("remove <path>: <reason>") and
// how it failed, which decides whether the update pauses before retrying.
struct [[nodiscard]] FolderRemoval {
  Status status;
  FileError kind = FileError::kNone;  // kNone exactly when status is ok
};

// kNone for no error, kAccessDenied for a permission error (EACCES, EPERM,
// EBADF), kIo for every other system error, kOther for an error of any other
// category.
FileError ClassifyFileError(const std::error_code& ec);

class UpdateOps {
 public:
  virtual ~UpdateOps() = default;

  virtual ProcessStopResult StopProcess(const ProcessProfile& profile) = 0;
  virtual bool IsProcessRunning(const std::optional<std::string>& pattern) = 0;
  virtual DownloadResult DownloadAndExtract(ProcessProfile& profile,
                                            const std::string& version) = 0;
  virtual void CleanupOldVersions(const ProcessProfile& profile,
                                  const std::string& version) = 0;
  virtual ProcessStartResult StartProcess(ProcessProfile& profile) = 0;

  // The services root as configured at the moment of the call.
  virtual std::string ServicesRoot() = 0;
  // Whether a folder (or a link to one) is at `path`.
  virtual bool FolderExists(const std::string& path) = 0;
  // Deletes `path` and everything in it; links inside are removed, never
  // followed. A failure that is no system error (such as running out of
  // memory) is kOther.
  virtual FolderRemoval RemoveFolder(const std::string& path) = 0;
  // Whether a file (or a link to one) is at `path`.
  virtual bool FileExists(const std::string& path) = 0;
  // Renames `from` to `to`, failing when something is at `to`.
  virtual Status MoveNoReplace(const std::string& from,
                               const std::string& to) = 0;
  // Deletes the file at `path` ("delete <path>: <reason>" on failure).
  virtual Status RemoveFile(const std::string& path) = 0;

  virtual std::chrono::system_clock::time_point Now() = 0;
  virtual void Pause(std::chrono::milliseconds delay) = 0;
};

// The process-wide operations: the real ones unless a test swapped them.
platform::Swappable<UpdateOps>& UpdateOpsSlot();
inline UpdateOps& DefaultUpdateOps() { return UpdateOpsSlot().Get(); }

// Swaps the process-wide operations for a fake while it lives (tests only).
using ScopedUpdateOps = platform::ScopedSwap<UpdateOps, &UpdateOpsSlot>;

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_UPDATE_OPS_H_
