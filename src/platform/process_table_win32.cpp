// The Windows process table: one Toolhelp32 snapshot, matched by name with
// the process listing's wildcard rules.

#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include <exception>
#include <memory>
#include <unordered_map>

#include "platform/process_table_win32.h"
#include "platform/wide_text_win32.h"
#include "platform/wildcard_pattern.h"

namespace tovrik::platform {
namespace {

// How long a stop waits for the process to be gone; TerminateProcess only
// starts its end.
constexpr DWORD kExitWaitMs = 2000;

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

Handle Own(HANDLE h) {
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h, &CloseHandle);
}

std::optional<uint64_t> CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) |
         created.dwLowDateTime;
}

std::optional<uint64_t> CreationTimeOfPid(uint32_t pid) {
  if (pid == GetCurrentProcessId()) return CreationTime(GetCurrentProcess());
  Handle process =
      Own(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  return CreationTime(process.get());
}

// Every process of one snapshot; the error text when none could be taken.
std::string TakeSnapshot(std::vector<SnapshotProcess>& out) {
  Handle snapshot = Own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    return Win32Failure("read", "the process snapshot", GetLastError());
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    SnapshotProcess p;
    p.pid = entry.th32ProcessID;
    p.parent_pid = entry.th32ParentProcessID;
    p.name = p.pid == 0 ? "Idle" : ProcessNameOfImage(entry.szExeFile);
    out.push_back(std::move(p));
  }
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) {
    out.clear();
    return Win32Failure("read", "the process snapshot", code);
  }
  return {};
}

}  // namespace

std::string ProcessNameOfImage(std::wstring_view file_name) {
  constexpr std::wstring_view kExe = L".exe";
  if (file_name.size() > kExe.size()) {
    const std::wstring_view tail = file_name.substr(file_name.size() - 4);
    if (CompareStringOrdinal(tail.data(), static_cast<int>(tail.size()),
                             kExe.data(), static_cast<int>(kExe.size()),
                             /*bIgnoreCase=*/TRUE) == CSTR_EQUAL) {
      file_name.remove_suffix(kExe.size());
    }
  }
  return Narrow(file_name);
}

std::unordered_set<uint32_t> SelfAndAncestors(
    const std::vector<SnapshotProcess>& snapshot, uint32_t self_pid,
    const CreationTimeOf& created) {
  std::unordered_map<uint32_t, uint32_t> parent_of;
  for (const SnapshotProcess& p : snapshot) parent_of[p.pid] = p.parent_pid;
  std::unordered_set<uint32_t> own = {self_pid};
  std::optional<uint64_t> child_created = created(self_pid);
  for (uint32_t pid = self_pid;;) {
    const auto found = parent_of.find(pid);
    if (found == parent_of.end()) break;
    const uint32_t parent = found->second;
    if (own.count(parent) > 0 || parent_of.count(parent) == 0) break;
    const std::optional<uint64_t> parent_created = created(parent);
    if (parent_created && child_created && *parent_created > *child_created) {
      break;
    }
    own.insert(parent);
    pid = parent;
    child_created = parent_created;
  }
  return own;
}

std::vector<int32_t> MatchingProcesses(const ProcessTable& table,
                                       std::string_view pattern) {
  std::vector<int32_t> pids;
  const std::optional<WildcardPattern> parsed = WildcardPattern::Parse(pattern);
  if (!parsed) return pids;
  for (const ProcessEntry& entry : table.processes) {
    if (parsed->Matches(entry.command_line)) pids.push_back(entry.pid);
  }
  return pids;
}

bool AnyProcessMatches(const ProcessTable& table, std::string_view pattern) {
  const std::optional<WildcardPattern> parsed = WildcardPattern::Parse(pattern);
  if (!parsed) return false;
  for (const ProcessEntry& entry : table.processes) {
    if (parsed->Matches(entry.command_line)) return true;
  }
  return false;
}

ProcessTableResult Win32ProcessControl::ReadTable() noexcept {
  try {
    std::vector<SnapshotProcess> snapshot;
    std::string error = TakeSnapshot(snapshot);
    if (!error.empty()) return Status::Error(std::move(error));
    ProcessTable table;
    const std::unordered_set<uint32_t> own =
        SelfAndAncestors(snapshot, GetCurrentProcessId(), &CreationTimeOfPid);
    for (SnapshotProcess& p : snapshot) {
      if (own.count(p.pid) > 0) continue;
      const std::string name = p.name;
      table.processes.push_back(
          {static_cast<int32_t>(p.pid), name, std::move(p.name)});
    }
    return table;
  } catch (const std::exception& e) {
    return Status::Error(std::string("read the process table: ") + e.what());
  }
}

bool Win32ProcessControl::Terminate(int32_t pid) noexcept {
  try {
    return TerminateWithReason(pid).empty();
  } catch (const std::exception&) {
    return false;
  }
}

std::string Win32ProcessControl::TerminateWithReason(int32_t pid) {
  Handle process = Own(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                   static_cast<DWORD>(pid)));
  if (!process) return Win32ErrorText(GetLastError());
  if (!TerminateProcess(process.get(), 1)) {
    return Win32ErrorText(GetLastError());
  }
  WaitForSingleObject(process.get(), kExitWaitMs);
  return {};
}

Swappable<ProcessControl>& ProcessControlSlot() {
  static Win32ProcessControl real;
  static Swappable<ProcessControl> slot(real);
  return slot;
}

}  // namespace tovrik::platform
