#include <windows.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/child_start_win32.h"
#include "platform/command.h"
#include "platform/environment.h"
#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

// Closes a handle that is still open.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void Close() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A pipe whose write end the command inherits; the read end stays ours.
struct Pipe {
  OwnedHandle read;
  OwnedHandle write;
  // False with the Win32 error in *code.
  bool Open(DWORD* code) {
    if (!CreatePipe(read.out(), write.out(), nullptr, 0) ||
        !SetHandleInformation(write.get(), HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT)) {
      *code = GetLastError();
      return false;
    }
    return true;
  }
};

// Appends what `pipe` gives to `text` until its writers are gone.
void ReadToEnd(HANDLE pipe, std::string* text) {
  char buf[8192];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof(buf), &n, nullptr) && n > 0) {
    text->append(buf, n);
  }
}

// `arg` as one command-line word, by the rules CommandLineToArgvW and the
// C runtime read: quoted when empty or holding a blank or a quote; inside
// quotes a run of backslashes is doubled where a quote follows it (the
// closing one included) and a quote is escaped by a backslash.
void AppendQuoted(std::wstring& line, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == arg.npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    const size_t times = c == L'"' ? 2 * backslashes + 1 : backslashes;
    line.append(times, L'\\');
    line.push_back(c);
    backslashes = 0;
  }
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

// The command line: the program quoted whole (the first word is read up to
// its closing quote, and a file name holds no quote), then the arguments.
std::wstring CommandLineOf(const Command& command) {
  std::wstring line = L"\"" + Widen(command.program) + L"\"";
  for (const std::string& arg : command.args) {
    line.push_back(L' ');
    AppendQuoted(line, Widen(arg));
  }
  return line;
}

std::optional<std::wstring> WideVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// The folders searched for a name when the manager has no PATH.
std::wstring SystemFolders() {
  wchar_t system[MAX_PATH];
  wchar_t windows[MAX_PATH];
  const UINT s = GetSystemDirectoryW(system, MAX_PATH);
  const UINT w = GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(system, s < MAX_PATH ? s : 0) + L";" +
         std::wstring(windows, w < MAX_PATH ? w : 0);
}

// The file to start for `program`: itself when it names a folder, else the
// first file of that name (".exe" added when it has no extension) in the
// folders of the manager's PATH. Empty with *code set when there is none.
std::wstring ResolveProgram(const std::string& program, DWORD* code) {
  std::wstring wide = Widen(program);
  if (program.find_first_of("/\\:") != std::string::npos) return wide;
  std::wstring path;
  WhileEnvironmentUnchanged(
      [&] { path = WideVariable(L"PATH").value_or(SystemFolders()); });
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        SearchPathW(path.c_str(), wide.c_str(), L".exe",
                    static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) {
      *code = GetLastError();
      return {};
    }
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
}

// The command's whole environment: the manager's PATH and SystemRoot, then
// the command's own variables.
std::wstring CommandEnvironment(const Command& command) {
  std::vector<std::string> block;
  for (const char* name : {"PATH", "SystemRoot"}) {
    if (std::optional<std::string> value = GetEnv(name)) {
      block.push_back(name + ("=" + *value));
    }
  }
  OverlayEnvironment(block, command.env);
  return EnvironmentBlock(block);
}

// The manager's standard handle `which` made inheritable, or null when it
// has none that can be shared.
HANDLE SharedStandardHandle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  return SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)
             ? h
             : nullptr;
}

// The null device, open for both directions and inheritable.
HANDLE OpenNullDevice() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// The standard handles of a command and the pipes behind the captured ones.
struct Streams {
  Pipe out;
  Pipe err;
  OwnedHandle null_device;
  HANDLE input = nullptr;
  HANDLE error = nullptr;

  // False with the Win32 error in *code.
  bool Open(StderrMode mode, DWORD* code) {
    if (!out.Open(code)) return false;
    if (mode == StderrMode::kCapture && !err.Open(code)) return false;
    input = SharedStandardHandle(STD_INPUT_HANDLE);
    error = mode == StderrMode::kCapture ? err.write.get()
            : mode == StderrMode::kInherit
                ? SharedStandardHandle(STD_ERROR_HANDLE)
                : nullptr;
    if (input == nullptr || error == nullptr) {
      *null_device.out() = OpenNullDevice();
      if (null_device.get() == nullptr) {
        *code = GetLastError();
        return false;
      }
      if (input == nullptr) input = null_device.get();
      if (error == nullptr) error = null_device.get();
    }
    return true;
  }

  // Every handle the command inherits, each once.
  std::vector<void*> Inherited() const {
    std::vector<void*> handles{out.write.get()};
    for (HANDLE h : {input, error}) {
      if (std::find(handles.begin(), handles.end(), h) == handles.end()) {
        handles.push_back(h);
      }
    }
    return handles;
  }
};

// Starts `command` on `streams`: its process handle.
Result<HANDLE> Start(const Command& command, const Streams& streams) {
  auto fail = [&](DWORD code) -> Result<HANDLE> {
    return Status::Error(Win32Failure("start", command.program, code));
  };
  DWORD code = 0;
  const std::wstring file = ResolveProgram(command.program, &code);
  if (file.empty()) return fail(code);
  std::wstring line = CommandLineOf(command);
  std::wstring environment = CommandEnvironment(command);
  InheritList inherit;
  if (!inherit.Build(streams.Inherited(), &code)) return fail(code);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.out.write.get();
  startup.StartupInfo.hStdError = streams.error;
  startup.lpAttributeList =
      static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(inherit.list());
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      environment.data(), nullptr, &startup.StartupInfo,
                      &child)) {
    return fail(GetLastError());
  }
  CloseHandle(child.hThread);
  return child.hProcess;
}

}  // namespace

Result<CommandOutput> SystemCommandRunner::Run(
    const Command& command) noexcept {
  try {
    Streams streams;
    DWORD code = 0;
    if (!streams.Open(command.stderr_mode, &code)) {
      return Status::Error("pipe: " + Win32ErrorText(code));
    }
    Result<HANDLE> started = Start(command, streams);
    if (!started.ok()) return started.status();
    OwnedHandle process(*started);
    // Our copies of the write ends go, so that each read ends when the
    // command (and whatever inherited them from it) is done writing.
    streams.out.write.Close();
    streams.err.write.Close();
    CommandOutput ran;
    {
      // Both pipes are drained at once, so neither fills up and stalls
      // the command.
      std::jthread error_reader;
      if (command.stderr_mode == StderrMode::kCapture) {
        error_reader =
            std::jthread(ReadToEnd, streams.err.read.get(), &ran.error_output);
      }
      ReadToEnd(streams.out.read.get(), &ran.output);
    }
    DWORD exit_code = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &exit_code)) {
      return Status::Error(
          Win32Failure("wait", command.program, GetLastError()));
    }
    ran.exit_code = static_cast<int>(exit_code);
    return ran;
  } catch (const std::exception& e) {
    return Status::Error(std::string("run command: ") + e.what());
  }
}

}  // namespace tovrik::platform
