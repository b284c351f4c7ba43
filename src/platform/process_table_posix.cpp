// The Linux process table: one pass over the numeric folders of /proc. Each
// process costs one file, its cmdline; its stat is read only when the
// command line is empty (pgrep then names the process by its stat name and
// state), and for the chain of the caller's ancestors.

#include "platform/process_table_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <unordered_set>

#include "platform/error_text.h"
#include "platform/process_table.h"

namespace tovrik::platform {
namespace {

// What /proc/<pid>/stat says of a process.
struct StatFields {
  std::string name;
  char state = '?';
  int32_t parent_pid = 0;
};

// Room for one process's files while the table is read.
struct ScanBuffers {
  std::unique_ptr<char[]> cmdline{new char[kCommandLineLimit]};
  char stat[4096];
};

// The pid a /proc entry name stands for; 0 for any other entry.
int32_t PidOf(std::string_view entry_name) {
  int32_t pid = 0;
  const char* end = entry_name.data() + entry_name.size();
  auto [stop, ec] = std::from_chars(entry_name.data(), end, pid);
  return ec == std::errc() && stop == end ? pid : 0;
}

// Reads up to `size` bytes of `folder_fd`/`path` into `buffer`: the number
// read, or -1 when the file cannot be opened or read (the process has gone).
ssize_t ReadSome(int folder_fd, const std::string& path, char* buffer,
                 size_t size) {
  const int fd = ::openat(folder_fd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t used = 0;
  bool failed = false;
  while (used < size) {
    const ssize_t n = ::read(fd, buffer + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    failed = n < 0;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
    // /proc answers a read as far as the file goes: a short one is the end.
    if (used < size) break;
  }
  ::close(fd);
  return failed ? -1 : static_cast<ssize_t>(used);
}

// "<pid> (<name>) <state> <ppid> ...": the name runs to the last ")".
bool ParseStat(std::string_view stat, StatFields& fields) {
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos ||
      close < open || close + 4 > stat.size()) {
    return false;
  }
  fields.name.assign(stat.substr(open + 1, close - open - 1));
  fields.state = stat[close + 2];
  const char* begin = stat.data() + close + 4;
  auto [end, ec] =
      std::from_chars(begin, stat.data() + stat.size(), fields.parent_pid);
  return ec == std::errc();
}

bool ReadStat(int proc_fd, int32_t pid, ScanBuffers& buffers,
              StatFields& fields) {
  const ssize_t n = ReadSome(proc_fd, std::to_string(pid) + "/stat",
                             buffers.stat, sizeof(buffers.stat));
  return n >= 0 && ParseStat({buffers.stat, static_cast<size_t>(n)}, fields);
}

// Reads process `pid`; false when it has gone (or cannot be read).
bool ReadEntry(int proc_fd, int32_t pid, bool utf8, ScanBuffers& buffers,
               ProcessEntry& entry) {
  const ssize_t raw = ReadSome(proc_fd, std::to_string(pid) + "/cmdline",
                               buffers.cmdline.get(), kCommandLineLimit);
  if (raw < 0) return false;
  entry.pid = pid;
  if (raw > 0) {
    entry.command_line = PgrepCommandLine(
        std::string(buffers.cmdline.get(), static_cast<size_t>(raw)), {}, false,
        utf8);
    return true;
  }
  StatFields stat;
  if (!ReadStat(proc_fd, pid, buffers, stat)) return false;
  entry.command_line = PgrepCommandLine({}, stat.name, stat.state == 'Z', utf8);
  entry.name = std::move(stat.name);
  return true;
}

// `self_pid` and the chain of its parents, as far as it can be read.
std::unordered_set<int32_t> SelfAndAncestors(int proc_fd, int32_t self_pid,
                                             ScanBuffers& buffers) {
  std::unordered_set<int32_t> own;
  StatFields stat;
  for (int32_t pid = self_pid; pid > 0 && own.insert(pid).second;
       pid = stat.parent_pid) {
    if (!ReadStat(proc_fd, pid, buffers, stat)) break;
  }
  return own;
}

// Lists `dir` into `table`; the error text when the listing failed.
std::string Scan(DIR* dir, const std::string& proc_root, int32_t self_pid,
                 bool utf8, ProcessTable& table) {
  ScanBuffers buffers;
  const int proc_fd = ::dirfd(dir);
  const std::unordered_set<int32_t> own =
      SelfAndAncestors(proc_fd, self_pid, buffers);
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const int32_t pid = PidOf(e->d_name);
    ProcessEntry entry;
    if (pid > 0 && own.count(pid) == 0 &&
        ReadEntry(proc_fd, pid, utf8, buffers, entry)) {
      table.processes.push_back(std::move(entry));
    }
    errno = 0;
  }
  return errno == 0 ? "" : ErrnoFailure("read", proc_root, errno);
}

}  // namespace

ProcessTableResult ReadProcessTableFrom(
    const std::string& proc_root, int32_t self_pid,
    std::shared_ptr<const TextRules> rules) {
  ProcessTableResult result;
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr) {
    result.error = ErrnoFailure("open", proc_root, errno);
    return result;
  }
  try {
    result.error =
        Scan(dir, proc_root, self_pid, rules && rules->utf8, result.table);
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  if (!result.error.empty()) {
    result.table.processes.clear();
    return result;
  }
  result.table.rules = std::move(rules);
  result.success = true;
  return result;
}

ProcessTableResult PosixProcessControl::ReadTable() noexcept {
  try {
    return ReadProcessTableFrom("/proc", ::getpid(),
                                TextRulesFromEnvironment());
  } catch (const std::exception& e) {
    ProcessTableResult result;
    result.error = std::string("read the process table: ") + e.what();
    return result;
  }
}

bool PosixProcessControl::Terminate(int32_t pid) noexcept {
  return ::kill(pid, SIGTERM) == 0;
}

Swappable<ProcessControl>& ProcessControlSlot() {
  static PosixProcessControl real;
  static Swappable<ProcessControl> slot(real);
  return slot;
}

}  // namespace tovrik::platform
