// How the Windows process table is read: the parts of
// process_table_win32.cpp that tests drive directly. Internal to platform/
// and its tests; keeps <windows.h> out of its users.
//
// The table comes from one Toolhelp32 snapshot of the processes. An entry's
// name (and the text patterns are matched against) is its image file name
// without ".exe", as the process listing names it; the idle process (pid 0)
// is "Idle". The calling process and its ancestors are left out; a parent
// that was created after its child is a later process that took the id of
// the ended parent, so the chain stops there.

#ifndef TOVRIK_PLATFORM_PROCESS_TABLE_WIN32_H_
#define TOVRIK_PLATFORM_PROCESS_TABLE_WIN32_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/process_table.h"

namespace tovrik::platform {

// One process of the snapshot.
struct SnapshotProcess {
  uint32_t pid = 0;
  uint32_t parent_pid = 0;
  std::string name;  // UTF-8, as ProcessNameOfImage gives it
};

// The process name for the image file name `file_name` ("Notepad.EXE"):
// without a last ".exe" in any letter case, unless nothing else is left.
// Pure.
std::string ProcessNameOfImage(std::wstring_view file_name);

// The creation time of process `pid` (in any steady unit), or nothing when
// it cannot be read.
using CreationTimeOf = std::function<std::optional<uint64_t>(uint32_t pid)>;

// `self_pid` and the chain of its parents in `snapshot`, up to the first
// parent that is missing, already in the chain, or known to be newer than
// its child. Pure apart from `created`.
std::unordered_set<uint32_t> SelfAndAncestors(
    const std::vector<SnapshotProcess>& snapshot, uint32_t self_pid,
    const CreationTimeOf& created);

// The real control: a Toolhelp32 snapshot, and TerminateProcess. A stop
// waits briefly for the process to be gone, so that a table read at once
// afterwards no longer lists it.
class Win32ProcessControl : public ProcessControl {
 public:
  ProcessTableResult ReadTable() noexcept override;
  bool Terminate(int32_t pid) noexcept override;
  std::string TerminateWithReason(int32_t pid) override;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PROCESS_TABLE_WIN32_H_
