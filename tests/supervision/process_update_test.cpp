// The update's steps, pauses and log lines, against scripted operations:
// each case checks the whole transcript of calls and log lines in their
// order, and the whole result.

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include "config/env_loader.h"
#include "config/logger_helper.h"
#include "platform/local_time.h"
#include "supervision/process_manager.h"
#include "supervision/update_ops.h"
#include "testing/scoped_environment.h"
#include "testing/slashed.h"
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/wide_text_win32.h"
#endif

namespace tovrik {
namespace {

using std::chrono::milliseconds;
using Transcript = std::vector<std::string>;

const std::chrono::system_clock::time_point kNow =
    std::chrono::system_clock::from_time_t(
        1709647629);  // 2024-03-05 14:07:09 UTC
// kNow written in UTC. The update must form its version in UTC whatever the machine's time zone,
// unlike the backup suffix below.
constexpr char kVersion[] = "20240305-140709";

// The backup suffix the update derives from kNow, in local time.
std::string LocalStamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(kNow);
  std::tm tm = platform::LocalCalendarTime(t);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y%m%d%H%M%S", &tm);
  return buf;
}

FolderRemoval Fail(FileError kind, std::string message) {
  return {Status::Error(std::move(message)), kind};
}

// What the fake operations answer, call by call.
struct Script {
  std::deque<int32_t> kills;  // per stop; 0 once used up
  std::deque<bool> running;   // per liveness check; false once used up
  std::set<std::string> folders, files;
  std::deque<FolderRemoval> removals;  // success once used up
  std::deque<Status> moves;            // success once used up
  Status delete_result;
  // Unset means that the step succeeds. A text makes the download or the start fail with exactly
  // that error, so a case can follow it into the final result.
  std::optional<std::string> download_error, start_error;
  // Makes ServicesRoot throw, the one way in this script to raise an exception inside the update
  // instead of returning a failure.
  bool root_throws = false;
};

// Scripted operations that write every call, and every log line, into one
// transcript.
class FakeOps : public UpdateOps, public LogSink {
 public:
  ProcessStopResult StopProcess(const ProcessProfile& profile) override {
    Note("stop");
    ProcessStopResult r;
    r.ProfileName = profile.Name.Get();
    r.ProcessesKilled = Next(script.kills, 0);
    r.Success = r.ProcessesKilled > 0;
    return r;
  }
  bool IsProcessRunning(const std::optional<std::string>& pattern) override {
    Note("running? " + pattern.value_or("(null)"));
    return Next(script.running, false);
  }
  DownloadResult DownloadAndExtract(ProcessProfile&,
                                    const std::string& version) override {
    Note("download " + version);
    if (script.download_error) {
      DownloadResult failed;
      failed.Error = script.download_error;
      return failed;
    }
    DownloadResult d;
    d.Success = true;
    d.ZipPath = "/srv/root/app.zip";
    d.ExtractPath = "/srv/root/Web/" + version;
    d.Version = version;
    return d;
  }
  void CleanupOldVersions(const ProcessProfile&,
                          const std::string& version) override {
    Note("cleanup " + version);
  }
  ProcessStartResult StartProcess(ProcessProfile& profile) override {
    Note("start");
    ProcessStartResult r;
    r.ProfileName = profile.Name.Get();
    if (script.start_error) {
      r.Error = script.start_error;
      return r;
    }
    r.Success = true;
    r.ProcessId = 4242;
    r.ProcessName = "app";
    return r;
  }
  std::string ServicesRoot() override {
    Note("root");
    if (script.root_throws) throw std::runtime_error("boom");
    return "/srv/root";
  }
  bool FolderExists(const std::string& path) override {
    Note("folder? " + path);
    return script.folders.count(test::Slashed(path)) > 0;
  }
  FolderRemoval RemoveFolder(const std::string& path) override {
    Note("remove " + path);
    return Next(script.removals, FolderRemoval{});
  }
  bool FileExists(const std::string& path) override {
    Note("file? " + path);
    return script.files.count(test::Slashed(path)) > 0;
  }
  Status MoveNoReplace(const std::string& from,
                       const std::string& to) override {
    Note("move " + from + " -> " + to);
    return Next(script.moves, Status::Ok());
  }
  Status RemoveFile(const std::string& path) override {
    Note("delete " + path);
    return script.delete_result;
  }
  std::chrono::system_clock::time_point Now() override { return kNow; }
  void Pause(milliseconds delay) override {
    Note("pause " + std::to_string(delay.count()));
  }

  void Write(const LogEntry& e) noexcept override {
    // Indexed by the numeric value of the level, so the order here must match the order of
    // LogLevel.
    static const char* kLevels[] = {"trce", "dbug", "info",
                                    "warn", "fail", "crit"};
    std::string line = kLevels[static_cast<int>(e.level)];
    // Lines of ProcessManager go without their category, which keeps the expected transcripts
    // short. A line from any other category names it after the level and so stands out as a
    // mismatch.
    if (e.category != "ProcessManager") line += " " + std::string(e.category);
    line += ": " + std::string(e.message);
    // An attached error follows a bar, as in "fail: Failed to update process Web | boom", so the
    // cases check the error as well as the message.
    if (!e.error.empty()) line += " | " + std::string(e.error);
    Note(line);
  }

  Script script;
  Transcript transcript;

 private:
  template <typename T>
  static T Next(std::deque<T>& script, T otherwise) {
    if (script.empty()) return otherwise;
    T value = script.front();
    script.pop_front();
    return value;
  }
  // Paths are noted and looked up with "/" separators: the steps are
  // checked here, the separators by InstallPathsTest.
  void Note(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    transcript.push_back(test::Slashed(std::move(line)));
  }
  std::mutex mu_;
};

// The result on one line: success or the error, then every other field.
std::string Describe(const ProcessUpdateResult& r) {
  // Prints a missing value as "-", so a field left unset differs visibly from one set to an empty
  // text.
  auto text = [](const std::optional<std::string>& s) {
    return s.value_or("-");
  };
  // A failure starts with its error. A success that carries an error as well shows it at the very
  // end, so it cannot pass unnoticed against an expected line without one.
  return (r.Success ? std::string("ok") : "failed: " + text(r.Error)) +
         " | name=" + r.ProfileName + " pid=" + std::to_string(r.ProcessId) +
         " process=" + text(r.ProcessName) +
         " stopped=" + std::to_string(r.ProcessesStopped) +
         " zip=" + text(r.DownloadPath) + " extract=" + text(r.ExtractPath) +
         " from=" + text(r.FromVersion) + " to=" + text(r.ToVersion) +
         (r.Success && r.Error ? " error=" + *r.Error : "");
}

class ProcessUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoggerHelper::SetSharedFactory(std::make_shared<const LoggerFactory>(
        std::shared_ptr<LogSink>(&ops_, [](LogSink*) {}), LogLevel::kDebug));
    profile_.Name.Set("Web");
    profile_.KillPattern.Set("web-pattern");
    profile_.ExecutableRelativePath.Set("bin/app");
  }
  void TearDown() override { LoggerHelper::SetSharedFactory(previous_log_); }

  std::shared_ptr<const LoggerFactory> previous_log_ =
      LoggerHelper::GetSharedFactory();

  FakeOps ops_;
  // Must stay below ops_: members are built in this order and destroyed in reverse, so the
  // operations exist for as long as swap_ refers to them.
  ScopedUpdateOps swap_{ops_};
  ProcessProfile profile_;
};

// The stop phase when nothing runs, and a successful closing start.
const Transcript kStopNothing = {"info: Stopping process Web before update",
                                 "stop",
                                 "info: No running processes found for Web"};
const Transcript kStarted = {"start",
                             "info: Successfully updated and started Web"};

// Strings the phases together in the order given, so a case can share the common ones and spell
// out just what is its own.
Transcript Join(std::initializer_list<Transcript> parts) {
  Transcript all;
  for (const Transcript& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The removal attempt `n` of /srv/root/Web, up to its call.
Transcript Removal(int n) {
  return {"info: Cleaning up old version at /srv/root/Web (attempt " +
              std::to_string(n) + "/5)",
          "remove /srv/root/Web"};
}

TEST_F(ProcessUpdateTest, StepsPausesAndLogLines) {
  const std::string v = kVersion;
  const std::string exe = "/srv/root/Web/bin/app";
  const std::string backup = exe + ".old_" + LocalStamp();
  const std::string downloaded =
      " zip=/srv/root/app.zip extract=/srv/root/Web/" + v;
  const std::string flat_ok = "ok | name=Web pid=4242 process=app stopped=0" +
                              downloaded + " from=- to=-";
  struct Case {
    const char* title;
    std::function<void(ProcessProfile&, Script&)> setup;
    Transcript transcript;
    std::string result;
  };
  auto flat = [](ProcessProfile& p, Script& o) {
    p.ZipUrl.Set("http://host/app.zip");
    p.UseVersionedFolders.Set(false);
    o.folders.insert("/srv/root/Web");
  };
  // A flat folder that never goes, with or without its executable, which
  // will not move.
  auto stuck = [&](ProcessProfile& p, Script& o, bool has_executable) {
    flat(p, o);
    if (has_executable) o.files.insert(exe);
    for (int i = 0; i < 5; ++i)
      o.removals.push_back(Fail(FileError::kOther, "odd"));
    for (int i = 0; i < 3; ++i) o.moves.push_back(Status::Error("taken"));
  };
  const Transcript five_odd =
      Join({{"root", "folder? /srv/root/Web"},
            Removal(1),
            Removal(2),
            Removal(3),
            Removal(4),
            Removal(5),
            {"warn: Failed to clean up old version after 5 attempts | odd"}});
  const Transcript three_moves = {
      "file? " + exe, "move " + exe + " -> " + backup, "pause 1000",
      "file? " + exe, "move " + exe + " -> " + backup, "pause 1000",
      "file? " + exe, "move " + exe + " -> " + backup, "delete " + exe};
  const Case kCases[] = {
      {"no kill pattern, no ZIP URL: nothing stopped, started again",
       [](ProcessProfile& p, Script&) { p.KillPattern.Set(""); },
       Join({{"warn: No kill pattern defined for Web, cannot stop existing "
              "processes"},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=0 zip=- extract=- from=- "
       "to=-"},
      {"nothing running: one stop, no pause", [](ProcessProfile&, Script&) {},
       Join({kStopNothing, kStarted}),
       "ok | name=Web pid=4242 process=app stopped=0 zip=- extract=- from=- "
       "to=-"},
      {"all gone after the first round",
       [](ProcessProfile&, Script& o) { o.kills = {2}; },
       Join({{"info: Stopping process Web before update", "stop",
              "info: Kill attempt 1: Stopped 2 processes", "pause 2000",
              "running? web-pattern",
              "info: All processes successfully terminated",
              "info: Stopped 2 total processes, waiting for file handles to "
              "release",
              "pause 3000"},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=2 zip=- extract=- from=- "
       "to=-"},
      {"survivors of three rounds do not hold the update up",
       [](ProcessProfile&, Script& o) {
         o.kills = {2, 1, 1};
         o.running = {true, true, true};
       },
       Join({{"info: Stopping process Web before update", "stop",
              "info: Kill attempt 1: Stopped 2 processes", "pause 2000",
              "running? web-pattern",
              "warn: Some processes still running, attempting to kill again...",
              "stop", "info: Kill attempt 2: Stopped 1 processes", "pause 2000",
              "running? web-pattern",
              "warn: Some processes still running, attempting to kill again...",
              "stop", "info: Kill attempt 3: Stopped 1 processes", "pause 2000",
              "running? web-pattern",
              "info: Stopped 4 total processes, waiting for file handles to "
              "release",
              "pause 3000"},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=4 zip=- extract=- from=- "
       "to=-"},
      {"a second round that finds nothing ends the stops quietly",
       [](ProcessProfile&, Script& o) {
         o.kills = {1, 0};
         o.running = {true};
       },
       Join({{"info: Stopping process Web before update", "stop",
              "info: Kill attempt 1: Stopped 1 processes", "pause 2000",
              "running? web-pattern",
              "warn: Some processes still running, attempting to kill again...",
              "stop",
              "info: Stopped 1 total processes, waiting for file handles to "
              "release",
              "pause 3000"},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=1 zip=- extract=- from=- "
       "to=-"},
      {"flat: the old folder goes, then the download", flat,
       Join({kStopNothing,
             {"root", "folder? /srv/root/Web"},
             Removal(1),
             {"info: Successfully cleaned up old version", "download " + v},
             kStarted}),
       flat_ok},
      {"flat without an old folder",
       [](ProcessProfile& p, Script&) {
         p.ZipUrl.Set("http://host/app.zip");
         p.UseVersionedFolders.Set(false);
       },
       Join({kStopNothing,
             {"root", "folder? /srv/root/Web", "download " + v},
             kStarted}),
       flat_ok},
      {"flat into ZipExtractPath",
       [](ProcessProfile& p, Script& o) {
         p.ZipUrl.Set("http://host/app.zip");
         p.UseVersionedFolders.Set(false);
         p.ZipExtractPath.Set("/data/web");
         o.folders.insert("/data/web");
       },
       Join({kStopNothing,
             {"root", "folder? /data/web",
              "info: Cleaning up old version at /data/web (attempt 1/5)",
              "remove /data/web", "info: Successfully cleaned up old version",
              "download " + v},
             kStarted}),
       flat_ok},
      {"a name that is no folder name forms no folder to clear",
       [](ProcessProfile& p, Script& o) {
         p.Name.Set("..");
         p.KillPattern.Set("");
         p.ZipUrl.Set("http://host/app.zip");
         p.UseVersionedFolders.Set(false);
         o.folders.insert("/srv/root/..");
         o.download_error = "Error processing ..: not a plain folder name";
       },
       {"warn: No kill pattern defined for .., cannot stop existing processes",
        "root", "download " + v},
       "failed: Failed to download update: Error processing ..: not a plain "
       "folder name"
       " | name=.. pid=0 process=- stopped=0 zip=- extract=- from=- to=-"},
      {"a folder held by I/O errors: five attempts, four pauses, then the "
       "backup",
       [&](ProcessProfile& p, Script& o) {
         flat(p, o);
         o.files.insert(exe);
         for (int i = 0; i < 5; ++i)
           o.removals.push_back(Fail(FileError::kIo, "busy"));
       },
       Join({kStopNothing,
             {"root", "folder? /srv/root/Web"},
             Removal(1),
             {"warn: Cleanup attempt 1 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(2),
             {"warn: Cleanup attempt 2 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(3),
             {"warn: Cleanup attempt 3 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(4),
             {"warn: Cleanup attempt 4 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(5),
             {"warn: Failed to clean up old version after 5 attempts | busy",
              "file? " + exe, "move " + exe + " -> " + backup,
              "info: Renamed old executable to " + backup, "download " + v},
             kStarted}),
       flat_ok},
      {"access errors pause, other errors retry at once; no executable named",
       [&](ProcessProfile& p, Script& o) {
         flat(p, o);
         p.ExecutableRelativePath.Set(std::nullopt);
         o.removals = {Fail(FileError::kAccessDenied, "denied"),
                       Fail(FileError::kOther, "odd"),
                       Fail(FileError::kIo, "busy"),
                       Fail(FileError::kOther, "odd"),
                       Fail(FileError::kAccessDenied, "denied")};
       },
       Join({kStopNothing,
             {"root", "folder? /srv/root/Web"},
             Removal(1),
             {"warn: Cleanup attempt 1 failed due to access: denied. Retrying "
              "in 2000ms...",
              "pause 2000"},
             Removal(2),
             Removal(3),
             {"warn: Cleanup attempt 3 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(4),
             Removal(5),
             {"warn: Failed to clean up old version after 5 attempts | denied",
              "download " + v},
             kStarted}),
       flat_ok},
      {"a folder that goes on a later attempt",
       [&](ProcessProfile& p, Script& o) {
         flat(p, o);
         o.removals = {Fail(FileError::kIo, "busy")};
       },
       Join({kStopNothing,
             {"root", "folder? /srv/root/Web"},
             Removal(1),
             {"warn: Cleanup attempt 1 failed: busy. Retrying in 2000ms...",
              "pause 2000"},
             Removal(2),
             {"info: Successfully cleaned up old version", "download " + v},
             kStarted}),
       flat_ok},
      {"an executable that will not move is deleted",
       [&](ProcessProfile& p, Script& o) { stuck(p, o, true); },
       Join({kStopNothing,
             five_odd,
             three_moves,
             {"info: Deleted old executable at " + exe, "download " + v},
             kStarted}),
       flat_ok},
      {"an executable that will neither move nor go is an error, not the end",
       [&](ProcessProfile& p, Script& o) {
         stuck(p, o, true);
         o.delete_result = Status::Error("delete x: Permission denied");
       },
       Join({kStopNothing,
             five_odd,
             three_moves,
             {"fail: Failed to remove old executable, update may fail | delete "
              "x: "
              "Permission denied",
              "download " + v},
             kStarted}),
       flat_ok},
      {"no old executable: three looks, nothing logged",
       [&](ProcessProfile& p, Script& o) { stuck(p, o, false); },
       Join({kStopNothing,
             five_odd,
             {"file? " + exe, "file? " + exe, "file? " + exe, "download " + v},
             kStarted}),
       flat_ok},
      {"versioned from no version: folders stay, 'unknown' in the log",
       [](ProcessProfile& p, Script&) { p.ZipUrl.Set("http://host/app.zip"); },
       Join({kStopNothing,
             {"download " + v, "info: Updated Web from version unknown to " + v,
              "cleanup " + v},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=0" + downloaded +
           " from=- to=" + v},
      {"versioned from a version",
       [](ProcessProfile& p, Script&) {
         p.ZipUrl.Set("http://host/app.zip");
         p.CurrentVersion.Set("20230101-000000");
       },
       Join({kStopNothing,
             {"download " + v,
              "info: Updated Web from version 20230101-000000 to " + v,
              "cleanup " + v},
             kStarted}),
       "ok | name=Web pid=4242 process=app stopped=0" + downloaded +
           " from=20230101-000000 to=" + v},
      {"a failed download leaves the program stopped",
       [](ProcessProfile& p, Script& o) {
         p.ZipUrl.Set("http://host/app.zip");
         p.CurrentVersion.Set("20230101-000000");
         o.download_error = "HTTP error downloading Web: 404";
       },
       Join({kStopNothing, {"download " + v}}),
       "failed: Failed to download update: HTTP error downloading Web: 404 | "
       "name=Web pid=0 "
       "process=- stopped=0 zip=- extract=- from=20230101-000000 to=-"},
      {"a failed start after the download",
       [](ProcessProfile& p, Script& o) {
         p.ZipUrl.Set("http://host/app.zip");
         o.start_error = "Executable not found: /srv/root/Web/bin/app";
       },
       Join({kStopNothing,
             {"download " + v, "info: Updated Web from version unknown to " + v,
              "cleanup " + v, "start"}}),
       "failed: Failed to start updated process: Executable not found: "
       "/srv/root/Web/bin/app"
       " | name=Web pid=0 process=- stopped=0" +
           downloaded + " from=- to=" + v},
      {"an error of the update's own keeps what was filled before it",
       [&](ProcessProfile& p, Script& o) {
         flat(p, o);
         o.kills = {1};
         o.root_throws = true;
       },
       {"info: Stopping process Web before update", "stop",
        "info: Kill attempt 1: Stopped 1 processes", "pause 2000",
        "running? web-pattern", "info: All processes successfully terminated",
        "info: Stopped 1 total processes, waiting for file handles to release",
        "pause 3000", "root", "fail: Failed to update process Web | boom"},
       "failed: Update failed: boom | name=Web pid=0 process=- stopped=1 zip=- "
       "extract=- "
       "from=- to=-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    ProcessProfile profile = profile_;
    ops_.transcript.clear();
    ops_.script = Script{};
    c.setup(profile, ops_.script);
    const ProcessUpdateResult r = ProcessManager::UpdateProcessAsync(profile);
    EXPECT_EQ(c.transcript, ops_.transcript);
    EXPECT_EQ(c.result, test::Slashed(Describe(r)));
  }
}

TEST_F(ProcessUpdateTest, VersionFoldersSwitchTheProfileOnlyAfterADownload) {
  // Given version folders, the new version becomes the profile's current one;
  // a failed download leaves it as it was.
  profile_.ZipUrl.Set("http://host/app.zip");
  // A value other than kVersion, so the checks below can tell a kept version from a replaced one.
  profile_.CurrentVersion.Set("20230101-000000");
  ops_.script.download_error = "HTTP error downloading Web: 404";
  (void)ProcessManager::UpdateProcessAsync(profile_);
  EXPECT_EQ("20230101-000000", profile_.CurrentVersion.Get());

  // The same profile is updated again, now with a download that succeeds, so the switch to
  // kVersion can be put down to that alone.
  ops_.script.download_error.reset();
  (void)ProcessManager::UpdateProcessAsync(profile_);
  EXPECT_EQ(kVersion, profile_.CurrentVersion.Get());

  // Flat installations keep CurrentVersion untouched.
  profile_.UseVersionedFolders.Set(false);
  // Cleared first, since the run before left kVersion here and a flat update that wrongly set it
  // again would not show.
  profile_.CurrentVersion.Set(std::nullopt);
  (void)ProcessManager::UpdateProcessAsync(profile_);
  EXPECT_EQ(std::nullopt, profile_.CurrentVersion.Get());
}

TEST(UpdateOpsTest, FileErrorsAreToldApart) {
  struct Case {
    std::error_code ec;
    FileError want;
  };
  const Case kCases[] = {
      {{}, FileError::kNone},
      {std::make_error_code(std::errc::permission_denied),
       FileError::kAccessDenied},
#ifdef _WIN32  // the system's codes are Win32 errors
      {std::error_code(5, std::system_category()),  // ERROR_ACCESS_DENIED
       FileError::kAccessDenied},
      {std::error_code(32, std::system_category()),  // ERROR_SHARING_VIOLATION
       FileError::kIo},
      {std::error_code(145, std::system_category()),  // ERROR_DIR_NOT_EMPTY
       FileError::kIo},
#else
      {std::error_code(EPERM, std::system_category()),
       FileError::kAccessDenied},
      {std::error_code(EBADF, std::system_category()),
       FileError::kAccessDenied},
      {std::error_code(EBUSY, std::system_category()), FileError::kIo},
#endif
      {std::make_error_code(std::errc::directory_not_empty), FileError::kIo},
      {std::error_code(EROFS, std::generic_category()), FileError::kIo},
      {std::make_error_code(std::future_errc::broken_promise),
       FileError::kOther},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ec.message());
    EXPECT_EQ(c.want, ClassifyFileError(c.ec));
  }
}

// Given real files, the real operations delete without following links and
// name the path in what they report.
TEST(UpdateOpsTest, RealFileOperationsReportWithThePath) {
#ifdef _WIN32
  const std::string kExists = platform::Win32ErrorText(183);  // already exists
#else
  const std::string kExists = "File exists";
#endif
#ifdef _WIN32
  const std::string kNotEmpty = "Access denied";
#else
  const std::string kNotEmpty = "Directory not empty";
#endif
  test::TempDir dir;
  dir.Write("app/bin/run", "x");
  dir.Write("keep.txt", "k");
#ifndef _WIN32  // a symbolic link needs a privilege on Windows
  std::filesystem::create_symlink(dir.Path("keep.txt"), dir.Path("app/link"));
#endif
  UpdateOps& ops = DefaultUpdateOps();
  const FolderRemoval removed = ops.RemoveFolder(dir.Path("app"));
  EXPECT_TRUE(removed.status.ok()) << removed.status.error();
  EXPECT_EQ(FileError::kNone, removed.kind);
  EXPECT_FALSE(dir.Exists("app"));
  EXPECT_EQ("k", dir.Read("keep.txt"));

  dir.Write("new.txt", "n");
  EXPECT_EQ(
      "rename " + dir.Path("new.txt") + ": " + kExists,
      ops.MoveNoReplace(dir.Path("new.txt"), dir.Path("keep.txt")).error());
  EXPECT_EQ("k", dir.Read("keep.txt"));

  EXPECT_TRUE(ops.RemoveFile(dir.Path("gone.txt")).ok());  // already gone
  dir.Write("full/x", "");
  EXPECT_EQ("delete " + dir.Path("full") + ": " + kNotEmpty,
            ops.RemoveFile(dir.Path("full")).error());
}

TEST(UpdateOpsTest, TheServicesRootIsReadAtEachCall) {
  test::ScopedSettings settings{"SERVICES_DOWNLOAD_PATH=/srv/first"};
  EXPECT_EQ("/srv/first", DefaultUpdateOps().ServicesRoot());
  settings.Apply({"SERVICES_DOWNLOAD_PATH="});
#ifdef _WIN32
  EXPECT_EQ("C:/services", DefaultUpdateOps().ServicesRoot());
#else
  EXPECT_EQ("/opt/services", DefaultUpdateOps().ServicesRoot());
#endif
}

}  // namespace
}  // namespace tovrik
