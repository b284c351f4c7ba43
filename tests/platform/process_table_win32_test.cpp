// The Windows process table: names as the process listing gives them, the
// chain of ancestors left out, and, against programs the test starts under
// names of its choosing, which patterns find which of them and what a kill
// by pattern stops, seen in fresh snapshots.

#include "platform/process_table_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/process_table.h"
#include "platform/self.h"
#include "platform/spawn.h"
#include "platform/wide_text_win32.h"
#include "supervision/process_manager.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

TEST(ProcessTableWin32Test, NamesAreImageNamesWithoutExe) {
  struct Case {
    const wchar_t* file_name;
    const char* want;
  };
  const Case kCases[] = {
      {L"notepad.exe", "notepad"}, {L"Notepad.EXE", "Notepad"},
      {L"a.exe.exe", "a.exe"},     {L".exe", ".exe"},
      {L"System", "System"},       {L"tool.com", "tool.com"},
      {L"x.exe ", "x.exe "},       {L"\u00E9t\u00E9.exe", "\xC3\xA9t\xC3\xA9"},
      {L"br[1].exe", "br[1]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, ProcessNameOfImage(c.file_name));
  }
}

TEST(ProcessTableWin32Test, AncestorsEndAtAMissingNewerOrRepeatedParent) {
  using Times = std::map<uint32_t, uint64_t>;
  struct Case {
    const char* what;
    std::vector<SnapshotProcess> snapshot;
    Times created;  // pids not listed have no known time
    std::unordered_set<uint32_t> want;
  };
  // 10 is the caller; 5 and 2 its parent and grandparent; 7 a sibling; 20
  // a child.
  const std::vector<SnapshotProcess> kTree = {{2, 0, "root"},
                                              {5, 2, "shell"},
                                              {7, 5, "sibling"},
                                              {10, 5, "self"},
                                              {20, 10, "child"}};
  const Case kCases[] = {
      {"whole chain", kTree, {{2, 1}, {5, 2}, {10, 3}}, {10, 5, 2}},
      {"times unknown", kTree, {}, {10, 5, 2}},
      {"parent newer than child", kTree, {{2, 1}, {5, 9}, {10, 3}}, {10}},
      {"grandparent newer", kTree, {{2, 4}, {5, 2}, {10, 3}}, {10, 5}},
      {"cycle", {{10, 5, "self"}, {5, 10, "other"}}, {}, {10, 5}},
      {"own parent", {{10, 10, "self"}}, {}, {10}},
      {"not in the snapshot", {{5, 2, "shell"}}, {}, {10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto created = [&](uint32_t pid) -> std::optional<uint64_t> {
      const auto found = c.created.find(pid);
      if (found == c.created.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(c.want, SelfAndAncestors(c.snapshot, 10, created));
  }
}

TEST(ProcessTableWin32Test, AStopThatFailsGivesTheSystemsReason) {
  Win32ProcessControl control;
  const int32_t kNoSuchProcess = 0x7FFFFFF0;
  EXPECT_EQ(Win32ErrorText(ERROR_INVALID_PARAMETER),
            control.TerminateWithReason(kNoSuchProcess));
  EXPECT_FALSE(control.Terminate(kNoSuchProcess));
}

// Programs of the test's own names, started from copies of the test
// sleeper. The names begin with a prefix that holds this test process's id,
// so tests running beside this one never see each other's programs.
class ProcessTableProgramsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HANDLE h : started_) {
      TerminateProcess(h, 1);
      WaitForSingleObject(h, 5000);
      CloseHandle(h);
    }
  }

  // Starts a copy of the sleeper whose file name is prefix_ + `file_name`.
  int32_t Start(const std::string& file_name) {
    const std::filesystem::path sleeper =
        PathOf(*ExecutablePath()).parent_path() / L"tovrik_test_sleeper.exe";
    const std::string copy = dir_.Path(prefix_ + file_name);
    EXPECT_TRUE(CopyFileW(sleeper.c_str(), Widen(copy).c_str(), TRUE))
        << Win32ErrorText(GetLastError());
    SpawnRequest request;
    request.program = copy;
    Result<int32_t> spawned = SpawnDetached(request);
    EXPECT_TRUE(spawned.ok()) << spawned.error();
    if (!spawned.ok()) return 0;
    const HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(*spawned));
    EXPECT_NE(nullptr, h);
    if (h != nullptr) started_.push_back(h);
    return *spawned;
  }

  // The names of a fresh table's processes matching `pattern`.
  static std::multiset<std::string> NamesMatching(const std::string& pattern) {
    ProcessTableResult read = DefaultProcessControl().ReadTable();
    EXPECT_TRUE(read.ok()) << read.error();
    std::multiset<std::string> names;
    for (int32_t pid : MatchingProcesses(*read, pattern)) {
      for (const ProcessEntry& e : read->processes) {
        if (e.pid == pid) names.insert(e.command_line);
      }
    }
    return names;
  }

  test::TempDir dir_;  // goes after the programs have been stopped
  const std::string prefix_ =
      "tvkw" + std::to_string(GetCurrentProcessId()) + "_";
  std::vector<HANDLE> started_;
};

TEST_F(ProcessTableProgramsTest, ListsStartedProgramsButNeverItself) {
  const int32_t pid = Start("listed.exe");
  ProcessTableResult read = DefaultProcessControl().ReadTable();
  ASSERT_TRUE(read.ok()) << read.error();
  const auto by_pid = [&](int32_t wanted) {
    return std::find_if(read->processes.begin(), read->processes.end(),
                        [&](const ProcessEntry& e) { return e.pid == wanted; });
  };
  ASSERT_NE(read->processes.end(), by_pid(pid));
  EXPECT_EQ(prefix_ + "listed", by_pid(pid)->command_line);
  EXPECT_EQ(prefix_ + "listed", by_pid(pid)->name);
  EXPECT_EQ(read->processes.end(),
            by_pid(static_cast<int32_t>(GetCurrentProcessId())));
}

TEST_F(ProcessTableProgramsTest, PatternsFindProgramsAsTheListingDoes) {
  const std::string p = prefix_;
  std::string upper = p;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  for (const char* file : {"alpha.exe", "Beta.EXE", "gamma1.exe", "GAMMA2.exe",
                           "br[1].exe", "dotted.exe.exe", "t`k.exe"}) {
    Start(file);
  }
  const std::string alpha = p + "alpha", beta = p + "Beta",
                    gamma1 = p + "gamma1", gamma2 = p + "GAMMA2",
                    bracket = p + "br[1]", dotted = p + "dotted.exe",
                    tick = p + "t`k";
  struct Case {
    std::string pattern;
    std::multiset<std::string> want;
  };
  const Case kCases[] = {
      {p + "alpha", {alpha}},
      {upper + "ALPHA", {alpha}},
      {p + "beta", {beta}},
      {p + "alph", {}},
      {p + "alpha.exe", {}},
      {p + "dotted.exe", {dotted}},
      {p + "dotted", {}},
      {p + "*", {alpha, beta, gamma1, gamma2, bracket, dotted, tick}},
      {"*" + p.substr(2) + "alpha", {alpha}},
      {p + "gamma?", {gamma1, gamma2}},
      {p + "gamma[2-9]", {gamma2}},
      {p + "[ab]*", {alpha, beta, bracket}},
      {p + "br[1]", {}},
      {p + "br`[1`]", {bracket}},
      {p + "br[[]1]", {bracket}},
      {p + "t``k", {tick}},
      {p + "t`k", {}},
      {p + "gamma[2-1]", {}},
      {p + "gamma[", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.want, NamesMatching(c.pattern));
  }
}

// Each kill stops exactly its matches, logs its count (0 too) and leaves the
// others running.
TEST_F(ProcessTableProgramsTest, KillsStopTheirMatchesOnly) {
  const std::string p = prefix_;
  std::string upper = p;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  for (const char* file :
       {"alpha.exe", "beta.exe", "gamma1.exe", "gamma2.exe", "br[1].exe"}) {
    Start(file);
  }
  struct Step {
    std::string pattern;
    int32_t want;
    std::multiset<std::string> left;
  };
  const Step kSteps[] = {
      {p + "gamma[2]", 1, {p + "alpha", p + "beta", p + "gamma1", p + "br[1]"}},
      {upper + "ALPHA", 1, {p + "beta", p + "gamma1", p + "br[1]"}},
      {p + "br`[1`]", 1, {p + "beta", p + "gamma1"}},
      {p + "absent", 0, {p + "beta", p + "gamma1"}},
      {p + "*", 2, {}},
      {p + "*", 0, {}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.pattern);
    test::RecordingLog log;
    EXPECT_EQ(s.want, ProcessManager::KillProcessesByPattern(s.pattern));
    EXPECT_EQ(s.left, NamesMatching(p + "*"));
    EXPECT_EQ((std::vector<std::string>{
                  "info|ProcessManager|Killing processes matching pattern: " +
                      s.pattern,
                  "info|ProcessManager|Killed " + std::to_string(s.want) +
                      " processes matching pattern '" + s.pattern + "'"}),
              log.Entries("ProcessManager"));
  }
}

}  // namespace
}  // namespace tovrik::platform
