// The Linux process table: one pass over the numeric folders of /proc. Each
// process costs one file: its cmdline, or its stat for a kernel thread,
// which has no command line (pgrep names it by its stat name). The stat of
// any other process is read only when its command line is empty, and for
// the chain of the caller's ancestors. Paths are opened relative to the
// listed folder and read into buffers kept for the whole scan.

#include "platform/process_table_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/error_text.h"
#include "platform/process_table.h"

namespace tovrik::platform {
namespace {

// kthreadd, which starts every kernel thread (in the machine's own pid
// namespace; in another one pid 2 may be any process).
constexpr int32_t kKernelThreadStarter = 2;
// PF_KTHREAD among the flags of /proc/<pid>/stat: a kernel thread, which
// never has a command line.
constexpr uint32_t kKernelThreadFlag = 0x00200000;

// What /proc/<pid>/stat says of a process.
struct StatFields {
  std::string name;
  char state = '?';
  int32_t parent_pid = 0;
  uint32_t flags = 0;
};

// Room for one process's files while the table is read.
struct ScanBuffers {
  std::unique_ptr<char[]> cmdline{new char[kCommandLineLimit]};
  char stat[4096];
};

// "<pid>/<file>", the path of a process's file below the listed folder.
class PidPath {
 public:
  PidPath(int32_t pid, std::string_view file) {
    assert(file.size() <= kFileRoom);
    char* end = std::to_chars(text_, text_ + kPidRoom, pid).ptr;
    *end++ = '/';
    std::memcpy(end, file.data(), file.size());
    end[file.size()] = '\0';
  }
  const char* c_str() const { return text_; }

 private:
  static constexpr size_t kPidRoom = 11;   // digits of any int32_t, a sign
  static constexpr size_t kFileRoom = 31;  // the file names used here
  char text_[kPidRoom + 1 + kFileRoom + 1];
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
ssize_t ReadSome(int folder_fd, const char* path, char* buffer, size_t size) {
  const int fd = ::openat(folder_fd, path, O_RDONLY | O_CLOEXEC);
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

// Reads the number at the front of `text` and the blank after it, if any.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || (stop != end && *stop != ' ')) return false;
  text.remove_prefix(static_cast<size_t>(stop - text.data()) + (stop != end));
  return true;
}

// "<pid> (<name>) <state> <ppid> <pgrp> <session> <tty> <tpgid> <flags> ...":
// the name runs to the last ")". A stat that ends before the flags reads as
// flags 0.
bool ParseStat(std::string_view stat, StatFields& fields) {
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos ||
      close < open || close + 4 > stat.size()) {
    return false;
  }
  fields.name.assign(stat.substr(open + 1, close - open - 1));
  fields.state = stat[close + 2];
  std::string_view rest = stat.substr(close + 4);
  if (!TakeNumber(rest, fields.parent_pid)) return false;
  fields.flags = 0;
  int32_t skipped = 0;  // pgrp, session, tty, tpgid
  for (int i = 0; i < 4; ++i) {
    if (!TakeNumber(rest, skipped)) return true;
  }
  if (!TakeNumber(rest, fields.flags)) fields.flags = 0;
  return true;
}

bool ReadStat(int proc_fd, int32_t pid, ScanBuffers& buffers,
              StatFields& fields) {
  const ssize_t n = ReadSome(proc_fd, PidPath(pid, "stat").c_str(),
                             buffers.stat, sizeof(buffers.stat));
  return n >= 0 && ParseStat({buffers.stat, static_cast<size_t>(n)}, fields);
}

// The processes that may be kernel threads, sorted: kthreadd and its
// children, when pid 2 is kthreadd. Only a hint: each is checked by its own
// flags, since kthreadd also starts programs for the kernel.
std::vector<int32_t> KernelThreadCandidates(int proc_fd, ScanBuffers& buffers) {
  std::vector<int32_t> pids;
  StatFields stat;
  if (!ReadStat(proc_fd, kKernelThreadStarter, buffers, stat) ||
      (stat.flags & kKernelThreadFlag) == 0) {
    return pids;
  }
  const ssize_t n = ReadSome(proc_fd, "2/task/2/children",
                             buffers.cmdline.get(), kCommandLineLimit);
  std::string_view list(buffers.cmdline.get(), n > 0 ? size_t(n) : 0);
  int32_t pid = 0;
  while (TakeNumber(list, pid)) pids.push_back(pid);
  pids.push_back(kKernelThreadStarter);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Fills `entry` for a process without a command line.
void NameOnly(int32_t pid, StatFields& stat, bool utf8, ProcessEntry& entry) {
  entry.pid = pid;
  entry.command_line = PgrepCommandLine({}, stat.name, stat.state == 'Z', utf8);
  entry.name = std::move(stat.name);
}

// Reads process `pid`; false when it has gone (or cannot be read).
bool ReadEntry(int proc_fd, int32_t pid, bool maybe_kernel_thread, bool utf8,
               ScanBuffers& buffers, ProcessEntry& entry) {
  StatFields stat;
  const bool have_stat = maybe_kernel_thread;
  if (have_stat) {
    if (!ReadStat(proc_fd, pid, buffers, stat)) return false;
    if ((stat.flags & kKernelThreadFlag) != 0) {
      NameOnly(pid, stat, utf8, entry);
      return true;
    }
  }
  const ssize_t raw = ReadSome(proc_fd, PidPath(pid, "cmdline").c_str(),
                               buffers.cmdline.get(), kCommandLineLimit);
  if (raw < 0) return false;
  if (raw > 0) {
    entry.pid = pid;
    entry.command_line = PgrepCommandLine(
        std::string(buffers.cmdline.get(), static_cast<size_t>(raw)), {}, false,
        utf8);
    return true;
  }
  if (!have_stat && !ReadStat(proc_fd, pid, buffers, stat)) return false;
  NameOnly(pid, stat, utf8, entry);
  return true;
}

// `self_pid` and the chain of its parents, as far as it can be read.
std::vector<int32_t> SelfAndAncestors(int proc_fd, int32_t self_pid,
                                      ScanBuffers& buffers) {
  std::vector<int32_t> own;
  StatFields stat;
  for (int32_t pid = self_pid;
       pid > 0 && std::find(own.begin(), own.end(), pid) == own.end();
       pid = stat.parent_pid) {
    own.push_back(pid);
    if (!ReadStat(proc_fd, pid, buffers, stat)) break;
  }
  return own;
}

// Lists `dir` into `table`; the error text when the listing failed.
std::string Scan(DIR* dir, const std::string& proc_root, int32_t self_pid,
                 bool utf8, ProcessTable& table) {
  ScanBuffers buffers;
  const int proc_fd = ::dirfd(dir);
  const std::vector<int32_t> own = SelfAndAncestors(proc_fd, self_pid, buffers);
  const std::vector<int32_t> kernel = KernelThreadCandidates(proc_fd, buffers);
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const int32_t pid = PidOf(e->d_name);
    ProcessEntry entry;
    if (pid > 0 && std::find(own.begin(), own.end(), pid) == own.end() &&
        ReadEntry(proc_fd, pid,
                  std::binary_search(kernel.begin(), kernel.end(), pid), utf8,
                  buffers, entry)) {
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
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr)
    return Status::Error(ErrnoFailure("open", proc_root, errno));
  ProcessTable table;
  std::string error;
  try {
    error = Scan(dir, proc_root, self_pid, rules && rules->utf8, table);
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  if (!error.empty()) return Status::Error(std::move(error));
  table.rules = std::move(rules);
  return table;
}

ProcessTableResult PosixProcessControl::ReadTable() noexcept {
  try {
    return ReadProcessTableFrom("/proc", ::getpid(),
                                TextRulesFromEnvironment());
  } catch (const std::exception& e) {
    return Status::Error(std::string("read the process table: ") + e.what());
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
