#include "supervision/update_ops.h"

#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "supervision/process_downloader.h"
#include "supervision/process_manager.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;

Status Failed(const std::error_code& ec, const char* op,
              const std::string& path) {
  return Status::Error(std::string(op) + " " + path + ": " + ec.message());
}

// The update's operations on the real process manager, downloader, file
// system and clock.
class RealUpdateOps : public UpdateOps {
 public:
  ProcessStopResult StopProcess(const ProcessProfile& profile) override {
    return ProcessManager::StopProcess(profile);
  }
  bool IsProcessRunning(const std::optional<std::string>& pattern) override {
    return ProcessManager::IsProcessRunning(pattern);
  }
  DownloadResult DownloadAndExtract(ProcessProfile& profile,
                                    const std::string& version) override {
    return ProcessDownloader::DownloadAndExtractAsync(profile, version);
  }
  void CleanupOldVersions(const ProcessProfile& profile,
                          const std::string& version) override {
    ProcessDownloader::CleanupOldVersions(profile, version);
  }
  ProcessStartResult StartProcess(ProcessProfile& profile) override {
    return ProcessManager::StartProcessAsync(profile);
  }

  std::string ServicesRoot() override {
    return ProcessDownloader::GetDefaultServicesPath();
  }
  bool FolderExists(const std::string& path) override {
    return platform::IsDirectory(path);
  }
  FolderRemoval RemoveFolder(const std::string& path) override {
    // A link inside the folder is deleted, not what it points at.
    try {
      const std::error_code ec = platform::RemoveTree(path);
      if (ec) return {Failed(ec, "remove", path), ClassifyFileError(ec)};
      return {};
    } catch (const std::exception& e) {
      return {Status::Error(std::string("remove ") + path + ": " + e.what()),
              FileError::kOther};
    }
  }
  bool FileExists(const std::string& path) override {
    return platform::IsRegularFile(path);
  }
  Status MoveNoReplace(const std::string& from,
                       const std::string& to) override {
    return platform::RenameNoReplace(from, to);
  }
  Status RemoveFile(const std::string& path) override {
    // A file that is already gone counts as deleted.
    std::error_code ec;
    fs::remove(platform::PathOf(path), ec);
    if (ec) return Failed(ec, "delete", path);
    return Status::Ok();
  }

  std::chrono::system_clock::time_point Now() override {
    return std::chrono::system_clock::now();
  }
  // Blocks the calling thread for the full delay.
  void Pause(std::chrono::milliseconds delay) override {
    std::this_thread::sleep_for(delay);
  }
};

}  // namespace

FileError ClassifyFileError(const std::error_code& ec) {
  if (!ec) return FileError::kNone;
  // Only codes of the two standard categories are compared with errno conditions below; others are
  // classed without looking at their value.
  if (ec.category() != std::generic_category() &&
      ec.category() != std::system_category()) {
    return FileError::kOther;
  }
  // The folder removal pauses and retries alike for kAccessDenied and kIo; the class only selects
  // the wording of its warning.
  if (ec == std::errc::permission_denied ||
      ec == std::errc::operation_not_permitted ||
      ec == std::errc::bad_file_descriptor) {
    return FileError::kAccessDenied;
  }
  // A busy file or a folder that is not empty, for example, ends up here.
  return FileError::kIo;
}

platform::Swappable<UpdateOps>& UpdateOpsSlot() {
  // Declared before the slot that is built on it, so it is constructed first and destroyed last.
  static RealUpdateOps real;
  static platform::Swappable<UpdateOps> slot(real);
  return slot;
}

}  // namespace tovrik
