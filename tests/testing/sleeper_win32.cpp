// The Windows form: a marker is a process name, so the sleeper is copied
// under it into a folder of this test process, and processes are found and
// ended through the real process table whatever control a test swapped in.

#include <windows.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/folder_tree.h"
#include "platform/path_text.h"
#include "platform/process_table_win32.h"
#include "platform/wide_text_win32.h"
#include "testing/sleeper.h"
#include "testing/test_program.h"

namespace tovrik::test {
namespace {

// The folder the copies go to, made on first use and removed with what it
// holds when the test process ends (a copy still running stays).
class CopyFolder {
 public:
  CopyFolder()
      : path_(std::filesystem::temp_directory_path() /
              platform::PathOf("tovrik-sleepers-" +
                               std::to_string(GetCurrentProcessId()))) {
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~CopyFolder() { (void)platform::RemoveTree(platform::TextOf(path_)); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path CopyPath(const std::string& marker) {
  static const CopyFolder folder;
  return folder.path() / platform::PathOf(marker + ".exe");
}

}  // namespace

std::string SleeperPath() { return TestProgramPath("sleeper"); }

std::string UniqueMarker() {
  static std::atomic<int> counter{0};
  std::random_device random;
  return "tvk-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter) + "-" + std::to_string(random() % 1000000);
}

SleeperProgram SleeperFoundBy(const std::string& marker) {
  const std::filesystem::path copy = CopyPath(marker);
  // Fails harmlessly when an earlier call made the copy.
  CopyFileW(platform::PathOf(SleeperPath()).c_str(), copy.c_str(), TRUE);
  return {platform::TextOf(copy), ""};
}

platform::SpawnRequest SleeperRequest(const std::string& marker) {
  platform::SpawnRequest request;
  request.program = SleeperFoundBy(marker).path;
  return request;
}

bool IsAlive(int pid) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

bool WaitUntilGone(int pid, std::chrono::milliseconds timeout) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return true;
  const bool gone =
      WaitForSingleObject(h, static_cast<DWORD>(timeout.count())) ==
      WAIT_OBJECT_0;
  CloseHandle(h);
  return gone;
}

bool IsRunningMatching(const std::string& marker) {
  platform::Win32ProcessControl control;
  const platform::ProcessTableResult table = control.ReadTable();
  return table.ok() && platform::AnyProcessMatches(*table, marker);
}

void KillMatching(const std::string& marker) {
  platform::Win32ProcessControl control;
  const platform::ProcessTableResult table = control.ReadTable();
  if (table.ok()) {
    for (int32_t pid : platform::MatchingProcesses(*table, marker)) {
      (void)control.Terminate(pid);  // waits for the end
    }
  }
}

}  // namespace tovrik::test
