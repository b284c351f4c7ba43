#include "supervision/process_downloader.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "base/text.h"
#include "config/logger_helper.h"
#include "config/settings.h"
#include "package/archive_file.h"
#include "package/archive_name.h"
#include "package/http_download.h"
#include "package/sha256.h"
#include "package/zip_archive.h"
#include "platform/command.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "supervision/install_paths.h"
#include "supervision/version_folders.h"

namespace tovrik::ProcessDownloader {
namespace {

namespace fs = std::filesystem;

Logger Log() { return LoggerHelper::GetLogger("ProcessDownloader"); }

std::mutex& ServicesRootMutex() {
  static std::mutex mu;
  return mu;
}
std::optional<std::string>& ServicesRoot() {  // guarded by ServicesRootMutex()
  static std::optional<std::string> root;
  return root;
}

// Everything one download works with, fixed before the request is sent.
struct Plan {
  std::string name;
  std::string url;
  std::string version;
  std::string archive;  // the archive file in the services root
  std::string base;     // the base folder
  std::string extract;  // the extraction folder
  bool versioned = true;
  std::optional<std::string> pin;  // lower-case hex SHA-256, when pinned
};

// The checks that must pass before anything on disk changes: where the
// package goes and what it is pinned to.
Status CheckProfile(const ProcessProfile& profile, Plan& plan) {
  Result<std::string> folder = InstallPaths::BaseFolder(
      DefaultServicesPath(), plan.name, profile.ZipExtractPath.Get());
  if (!folder.ok()) return folder.status();
  plan.base = std::move(folder).value();
  if (std::optional<std::string> pin = profile.ZipSha256.Get()) {
    plan.pin = Sha256::ParseHex(*pin);
    if (!plan.pin) {
      return Status::Error("the pinned SHA-256 '" + *pin +
                           "' is not 64 hexadecimal digits");
    }
  }
  return Status::Ok();
}

Status MakePlan(const ProcessProfile& profile,
                const std::optional<std::string>& version, Plan& plan) {
  if (Status checked = CheckProfile(profile, plan); !checked.ok()) {
    return checked;
  }
  const std::string& root = DefaultServicesPath();
  std::error_code ec;
  fs::create_directories(platform::PathOf(root), ec);
  if (ec) return Status::Error("create " + root + ": " + ec.message());
  Result<std::string> archive = ArchiveName::FromUrl(plan.url, plan.name);
  if (!archive.ok()) return archive.status();
  plan.version =
      version && !version->empty()
          ? *version
          : InstallPaths::VersionName(std::chrono::system_clock::now());
  plan.versioned = profile.UseVersionedFolders.Get();
  plan.archive = InstallPaths::Join(root, *archive);
  plan.extract =
      InstallPaths::ExtractionFolder(plan.base, plan.versioned, plan.version);
  return Status::Ok();
}

// Whether the fetched archive is the one the profile pins, if it pins one.
Status CheckPin(const Plan& plan, const ArchiveFile& file) {
  if (!plan.pin || file.DigestHex() == plan.pin) return Status::Ok();
  return Status::Error("the SHA-256 of the downloaded archive is " +
                       file.DigestHex().value_or("") +
                       ", but the profile pins " + *plan.pin);
}

Status Unpack(const Plan& plan, const Logger& log) {
  log.Information("Download complete for {Name}, extracting to {Path}",
                  plan.name, plan.extract);
  if (platform::IsDirectory(plan.extract)) {
    if (!plan.versioned) {
      log.Warning("Extract path {Path} already exists, cleaning up old files",
                  plan.extract);
      const std::error_code ec = platform::RemoveTree(plan.extract);
      if (ec) {
        return Status::Error("delete " + plan.extract + ": " + ec.message());
      }
    } else {
      log.Warning("Version folder {Path} already exists, will overwrite",
                  plan.extract);
    }
  }
  Status unpacked = Zip::ExtractArchive(plan.archive, plan.extract);
  if (!unpacked.ok()) return unpacked;
  log.Information("Extraction complete for {Name}", plan.name);
  return Status::Ok();
}

// Points the profile at what was unpacked and fills the result.
DownloadResult Finish(ProcessProfile& profile, const Plan& plan,
                      const Logger& log) {
  std::optional<std::string> relative = profile.ExecutableRelativePath.Get();
  if (!text::IsBlankOrAbsent(relative)) {
    std::string executable = InstallPaths::Join(plan.extract, *relative);
    if (!platform::IsRegularFile(executable)) {
      log.Warning("Executable not found at {Path}", executable);
    } else {
      profile.Path.Set(executable);
      if (platform::ProgramsNeedExecutePermission()) {
        MakeExecutableAsync(executable);
      }
      log.Information("Executable path updated to {Path}", executable);
    }
  }
  std::optional<std::string> workdir = profile.WorkingDirectory.Get();
  if (text::IsBlankOrAbsent(workdir)) {
    profile.WorkingDirectory.Set(plan.extract);
  }
  if (plan.versioned) {
    profile.LatestVersion.Set(plan.version);
    log.Information("Process {Name} downloaded as version {Version}", plan.name,
                    plan.version);
  }
  DownloadResult result;
  result.Success = true;
  result.ZipPath = plan.archive;
  result.ExtractPath = plan.extract;
  result.ExecutablePath = profile.Path.Get();
  result.Version = plan.version;
  log.Information("Successfully prepared {Name} for execution", plan.name);
  return result;
}

// A download that ended early: the request failed ("HTTP error") or
// anything else did ("Error processing").
DownloadResult Failed(const Plan& plan, bool request_failed,
                      const std::string& message, const Logger& log) {
  DownloadResult result;
  if (request_failed) {
    result.Error = "HTTP error downloading " + plan.name + ": " + message;
    log.Write(LogLevel::kError, 0, "Failed to download {Name} from {Url}",
              {plan.name, plan.url}, message);
  } else {
    result.Error = "Error processing " + plan.name + ": " + message;
    log.Write(LogLevel::kError, 0, "Failed to download and extract {Name}",
              {plan.name}, message);
  }
  return result;
}

// The download from the services root onwards; a failure leaves what was
// done on disk.
DownloadResult Run(ProcessProfile& profile, Plan& plan,
                   const std::optional<std::string>& version,
                   const Logger& log) {
  if (Status planned = MakePlan(profile, version, plan); !planned.ok()) {
    return Failed(plan, /*request_failed=*/false, planned.error(), log);
  }
  log.Information("Downloading {Name} from {Url}", plan.name, plan.url);
  // The archive file stays claimed and locked until it is unpacked: another
  // download of the same file would otherwise rewrite it under the
  // unpacking, after its pin was checked.
  ArchiveFile file(plan.archive, plan.name, log, plan.pin.has_value());
  HttpDownload::GetResult got = HttpDownload::Get(plan.url, file);
  Status done = file.Close();
  if (got.failure != HttpDownload::Failure::kNone) {
    done = Status::Error(got.error);
  }
  if (done.ok()) done = CheckPin(plan, file);
  if (done.ok()) done = Unpack(plan, log);
  file.Release();
  if (!done.ok()) {
    return Failed(plan, got.failure == HttpDownload::Failure::kRequest,
                  done.error(), log);
  }
  return Finish(profile, plan, log);
}

// "-x" would be read by chmod as a mode; "./-x" is the same file.
std::string AsOperand(const std::string& path) {
  return path.starts_with("-") ? "./" + path : path;
}

}  // namespace

std::string GetDefaultServicesPath() {
  return Settings::kServicesDownloadPath.Read();
}

std::string DefaultServicesPath() {
  std::lock_guard<std::mutex> lock(ServicesRootMutex());
  std::optional<std::string>& root = ServicesRoot();
  if (!root) root = GetDefaultServicesPath();
  return *root;
}

void ResetServicesRootForTesting() {
  std::lock_guard<std::mutex> lock(ServicesRootMutex());
  ServicesRoot().reset();
}

bool NeedsDownload(const ProcessProfile& profile) noexcept {
  try {
    std::optional<std::string> url = profile.ZipUrl.Get();
    if (text::IsBlankOrAbsent(url)) return false;
    std::string path = profile.Path.Get();
    if (!text::IsBlank(path) && platform::IsRegularFile(path)) return false;
    std::optional<std::string> relative = profile.ExecutableRelativePath.Get();
    if (text::IsBlankOrAbsent(relative)) return true;
    const Result<std::string> base =
        InstallPaths::BaseFolder(DefaultServicesPath(), profile.Name.Get(),
                                 profile.ZipExtractPath.Get());
    // A base folder that may not be formed holds nothing; the download
    // then fails and says why.
    return !base.ok() ||
           !platform::IsRegularFile(InstallPaths::Join(*base, *relative));
  } catch (...) {
    return true;  // out of memory: let the download report it
  }
}

DownloadResult DownloadAndExtractAsync(
    ProcessProfile& profile, std::optional<std::string> version) noexcept {
  Plan plan;
  try {
    plan.name = profile.Name.Get();
    std::optional<std::string> url = profile.ZipUrl.Get();
    if (text::IsBlankOrAbsent(url)) {
      DownloadResult result;
      result.Error = "No ZIP URL specified";
      return result;
    }
    plan.url = *url;
    return Run(profile, plan, version, Log());
  } catch (const std::exception& e) {
    DownloadResult result;
    try {
      result.Error = "Error processing " + plan.name + ": " + e.what();
      Log().Write(LogLevel::kError, 0, "Failed to download and extract {Name}",
                  {plan.name}, e.what());
    } catch (...) {
      // Out of memory again: the result carries what it could.
    }
    return result;
  }
}

void MakeExecutableAsync(const std::string& path) noexcept {
  try {
    Logger log = Log();
    Result<platform::CommandOutput> ran = platform::DefaultCommandRunner().Run(
        {"chmod", {"+x", AsOperand(path)}, {}, platform::StderrMode::kCapture});
    if (!ran.ok()) {
      log.Write(LogLevel::kWarning, 0,
                "Failed to set executable permission for {Path}", {path},
                ran.error());
    } else if (ran->exit_code != 0) {
      log.Warning("Failed to make {Path} executable: {Error}", path,
                  ran->error_output);
    }
  } catch (...) {
    // Out of memory: the permission stays as it was, the download goes on.
  }
}

void CleanupOldVersions(const ProcessProfile& profile,
                        const std::string& current_version) noexcept {
  try {
    const int32_t retention = profile.VersionRetentionCount.Get();
    if (!profile.UseVersionedFolders.Get() || retention <= 0) return;
    Logger log = Log();
    const std::string name = profile.Name.Get();
    const Result<std::string> base = InstallPaths::BaseFolder(
        DefaultServicesPath(), name, profile.ZipExtractPath.Get());
    if (!base.ok()) {
      log.LogError(LogLevel::kError, base.status(),
                   "Error cleaning up old versions for {Name}", name);
      return;
    }
    VersionFolders::Prune(*base, retention, current_version, name, log);
  } catch (...) {
    // Out of memory: nothing more is deleted.
  }
}

}  // namespace tovrik::ProcessDownloader
