#include "config/env_loader.h"

#include <filesystem>
#include <mutex>

#include "base/status.h"
#include "config/env_syntax.h"
#include "config/logger_helper.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/self.h"

namespace tovrik::EnvLoader {
namespace {

namespace fs = std::filesystem;

constexpr char kLoadError[] = "Error loading environment file";

// Held by a load for its whole run and by a lookup for its table and
// environment reads.
std::recursive_mutex& TableMutex() {
  // Recursive because LoadFromFile holds it while ProcessLine locks it again on the same thread; a
  // plain mutex would not allow that.
  static std::recursive_mutex mu;
  return mu;
}

OrderedMap<std::string>& Table() {  // guarded by TableMutex()
  static OrderedMap<std::string> table;
  return table;
}

// The executable's folder and its file name without extension; the first
// command-line word stands in when the system gives no executable path.
std::optional<std::pair<fs::path, std::string>> ExecutableFolderAndName() {
  std::optional<std::string> exe = platform::ExecutablePath();
  if (!exe || exe->empty()) exe = platform::InvokedProgram();
  if (!exe || exe->empty()) return std::nullopt;
  std::error_code ec;
  fs::path full = fs::absolute(platform::PathOf(*exe), ec);
  if (ec) return std::nullopt;
  std::string name = platform::TextOf(full.filename());
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return std::make_pair(full.parent_path(), name);
}

// Copies the table into the process environment in the table's order. An
// entry that no started program could receive, or that would take the
// table's copies past half of a child's argument space, is left out with
// one Warning naming its key (never its value): set, it would make every
// later start fail, other profiles' and helper commands' included. The
// table keeps it, so lookups still answer it. Fails when the system
// refuses a variable.
Status CopyTableToEnvironment(const Logger& logger) {
  const size_t share = platform::ChildArgumentSpace() / 2;
  size_t used = 0;
  for (const auto& [key, value] : Table()) {
    std::optional<std::string> problem =
        platform::EnvironmentEntryProblem(key, value);
    const size_t cost = key.size() + value.size() + 2 + sizeof(char*);
    if (!problem && used + cost > share) {
      problem =
          "the copied variables would pass their share of a started "
          "program's environment (" +
          std::to_string(share) + " bytes)";
    }
    if (problem) {
      logger.Warning(
          "Environment variable {Key} is not copied to the process "
          "environment: {Reason}",
          key, *problem);
      continue;
    }
    used += cost;
    if (Status set = platform::SetEnv(key, value); !set.ok()) return set;
  }
  return Status::Ok();
}

// Reads the file's lines into the table, then copies the table into the
// process environment.
Status ReadIntoTable(const std::string& path, const Logger& logger) {
  Result<std::string> file = platform::ReadWholeFile(path);
  if (!file.ok()) return file.status();
  for (const std::string& line : EnvSyntax::SplitLines(*file)) {
    ProcessLine(line);
  }
  return CopyTableToEnvironment(logger);
}

}  // namespace

std::string LocateEnvironmentFile() {
  if (auto found = ExecutableFolderAndName()) {
    std::string candidate = platform::TextOf(
        found->first / platform::PathOf(found->second + ".env"));
    if (platform::IsRegularFile(candidate)) return candidate;
  }
  return platform::TextOf(platform::PathOf(platform::CurrentDirectory()) /
                          "tovrik.env");
}

void Load() noexcept {
  try {
    LoadFromFile(LocateEnvironmentFile());
  } catch (...) {
    // Out of memory while forming the path: nothing is loaded.
  }
}

void LoadFromFile(const std::string& path) noexcept {
  try {
    Logger logger = LoggerHelper::GetLogger("EnvLoader");
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    if (!platform::IsRegularFile(path)) {
      logger.Warning("Environment file not found: {Path}", path);
      return;
    }
    try {
      logger.Information("Loading environment from: {Path}", path);
      if (Status read = ReadIntoTable(path, logger); !read.ok()) {
        logger.LogError(LogLevel::kError, read, kLoadError);
        return;
      }
      logger.Information("Loaded {Count} environment variables",
                         Table().size());
    } catch (const std::exception& e) {
      logger.LogError(LogLevel::kError, e, kLoadError);
    }
  } catch (...) {
    // Out of memory: the load ends where it stood.
  }
}

void ProcessLine(std::string_view line) {
  auto entry = EnvSyntax::ParseLine(line);
  if (!entry) return;
  std::lock_guard<std::recursive_mutex> lock(TableMutex());
  Table().Set(std::move(entry->first), std::move(entry->second));
}

std::optional<std::string> Get(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(TableMutex());
  // Copied while the lock is held, since a later load may change the table entry.
  if (const std::string* value = Table().Find(key)) return *value;
  return platform::GetEnv(key);
}

std::string Get(const std::string& key, std::string_view default_value) {
  std::optional<std::string> value = Get(key);
  return value ? *value : std::string(default_value);
}

int32_t GetInt(const std::string& key, int32_t default_value) {
  std::optional<std::string> text = Get(key);
  if (!text) return default_value;
  // Unreadable text and an absent key give the same result, so callers cannot tell them apart.
  return EnvSyntax::ParseInt32(*text).value_or(default_value);
}

bool GetBool(const std::string& key, bool default_value) {
  std::optional<std::string> text = Get(key);
  if (!text) return default_value;
  return EnvSyntax::ParseFlag(*text).value_or(default_value);
}

OrderedMap<std::string> LoadedVariables() {
  std::lock_guard<std::recursive_mutex> lock(TableMutex());
  // The copy is complete before the lock is released, so the caller can walk it without locking.
  return Table();
}

void ResetForTesting() {
  std::lock_guard<std::recursive_mutex> lock(TableMutex());
  Table() = OrderedMap<std::string>();
}

}  // namespace tovrik::EnvLoader
