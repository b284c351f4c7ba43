#include "server/server_host.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "config/console_log_sink.h"
#include "config/env_loader.h"
#include "config/logger_helper.h"
#include "config/profile_loader.h"
#include "config/settings.h"
#include "platform/console.h"
#include "server/http_server.h"
#include "server/log_level.h"
#include "server/server_routes.h"
#include "supervision/process_downloader.h"
#include "supervision/process_guardian.h"
#include "supervision/process_manager.h"

namespace tovrik::server {
namespace {

constexpr auto kAutoStartPause = std::chrono::milliseconds(3000);
constexpr auto kShutdownLimit = std::chrono::milliseconds(5000);

// A start-up that cannot go on; its message goes to the console.
class StartupFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SIGINT and SIGTERM are blocked in every thread of the server and taken by
// sigwait, so a stop is an ordinary return path.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void CreateLogDirectory(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    throw StartupFailure("cannot create the log folder '" + folder + "': " +
                         (ec ? ec.message() : "a file of that name exists"));
  }
}

std::shared_ptr<const LoggerFactory> ConsoleLogging(LogLevel minimum) {
  ConsoleLogOptions options;
  options.timestamp = true;
  options.colour = platform::StdoutIsTerminal();
  return std::make_shared<const LoggerFactory>(
      std::make_shared<ConsoleLogSink>(options), minimum);
}

void StartProfile(ProcessProfile& profile, const Logger& logger) {
  const std::string name = profile.Name.Get();
  try {
    const std::optional<std::string> url = profile.ZipUrl.Get();
    if (!url || url->empty()) {
      logger.Information("Starting process '{ProfileName}' from {Path}", name,
                         profile.Path.Get());
    } else if (!ProcessDownloader::NeedsDownload(profile)) {
      logger.Information("Process '{ProfileName}' already exists, will start from {Path}",
                         name, profile.Path.Get());
    } else {
      logger.Information(
          "Process '{ProfileName}' will be downloaded from {Url}, extracted, and started",
          name, *url);
    }
    ProcessStartResult result = ProcessManager::StartProcessAsync(profile);
    if (result.Success) {
      logger.Information("✓ Successfully started process '{ProfileName}' with PID {ProcessId}",
                         name, result.ProcessId);
    } else {
      logger.Error("✗ Failed to start process '{ProfileName}': {Error}", name,
                   result.Error.value_or(""));
    }
  } catch (const std::exception& e) {
    logger.LogError(LogLevel::kError, e,
                    "Unexpected error starting process '{ProfileName}'", name);
  }
}

// Stops every profile's processes, then starts every profile, with the two
// fixed pauses.
void AutoKillAndStart(const ProcessProfiles& profiles, const Logger& logger) {
  logger.Information("Auto-Killing {ProfileCount} configured processes...",
                     profiles.Profiles.size());
  std::this_thread::sleep_for(kAutoStartPause);
  for (const auto& [key, profile] : profiles.Profiles) {
    (void)ProcessManager::StopProcess(*profile);
  }
  std::this_thread::sleep_for(kAutoStartPause);
  for (const auto& [key, profile] : profiles.Profiles) StartProfile(*profile, logger);
}

// Takes SIGINT and SIGTERM on a thread of its own from the first moment of
// server mode. Before the host runs there is nothing to stop in order (no
// listener, no guardian, no stop hook yet), so a signal ends the process at
// once; once it runs, the signal releases WaitForStop.
class StopSignal {
 public:
  StopSignal() {
    std::thread([this] {
      sigset_t set = StopSignals();
      int signal_number = 0;
      while (sigwait(&set, &signal_number) != 0) {
      }
      std::lock_guard<std::mutex> lock(mu_);
      if (!running_) {
        std::fflush(stdout);
        std::_Exit(0);
      }
      signalled_ = true;
      cv_.notify_all();
    }).detach();
  }
  // From now on a signal is a normal stop.
  void HostRunning() {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = true;
  }
  void WaitForStop() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return signalled_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool running_ = false;    // guarded by mu_
  bool signalled_ = false;  // guarded by mu_
};

struct StartupSettings {
  std::shared_ptr<const LoggerFactory> logging;
  std::shared_ptr<const ProcessProfiles> profiles;
  std::string host;
  int32_t port = 3002;
};

// Steps before the host is built: the environment file, the log folder and
// level, the profile table and the listening address.
StartupSettings PrepareStartup() {
  EnvLoader::Load();
  const std::string log_directory = Settings::kLogDirectory.Read();
  const std::string log_level_text = Settings::kLogLevel.Read();
  CreateLogDirectory(log_directory);
  std::optional<LogLevel> level = ParseLogLevel(log_level_text);
  if (!level) {
    throw StartupFailure("LOG_LEVEL '" + log_level_text +
                         "' names no log level (Trace, Debug, Information, "
                         "Warning, Error, Critical, None or 0 to 6)");
  }
  StartupSettings s;
  s.logging = ConsoleLogging(*level);
  s.profiles = std::make_shared<const ProcessProfiles>(EnvLoader::LoadProcessProfiles());
  s.host = Settings::kApiHost.Read();
  s.port = Settings::kApiPort.Read();
  return s;
}

// Serves the routes and runs the guardian until a stop signal.
int Serve(const StartupSettings& s, const HostServices& services, StopSignal& stop) {
  Logger lifetime = s.logging->CreateLogger("tovrik.Host");
  auto routes = std::make_shared<RouteTable>();
  RegisterRoutes(*routes, services);
  HttpServerOptions options;
  options.on_unexpected_error = [lifetime](const char* what) {
    lifetime.Error("Connection closed after an unexpected error: {Error}",
                   std::string(what));
  };
  HttpServer server(routes, options);
  ListenResult listen = server.Listen(s.host, s.port);
  if (!listen.success) {
    throw StartupFailure("cannot use the listening address http://" + s.host +
                         ":" + std::to_string(s.port) + ": " + listen.error);
  }
  lifetime.Information("Now listening on: {Address}",
                       "http://" + s.host + ":" + std::to_string(listen.port));
  ProcessGuardian guardian(s.profiles, s.logging->CreateLogger("tovrik.ProcessGuardian"));
  stop.HostRunning();
  guardian.Start();
  lifetime.Information("Application started. Press Ctrl+C to shut down.");

  stop.WaitForStop();
  services.logger.Information("Application shutting down - stopping guardian...");
  const bool guardian_stopped = guardian.StopWithin(kShutdownLimit);
  const bool server_drained = server.Stop(kShutdownLimit);
  if (!guardian_stopped || !server_drained) {
    // A restart or request still blocks (a download, say): it is abandoned,
    // like the programs, which keep running.
    lifetime.Warning("Shutdown limit reached; abandoning work still running");
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 0;
}

int Run(StopSignal& stop) {
  StartupSettings s = PrepareStartup();
  HostServices services{s.profiles, s.logging, s.logging->CreateLogger("Program"), false};
  LoggerHelper::SetSharedFactory(s.logging);
  if (!Settings::kAutoStartEnabled.Read()) {
    services.logger.Information("Auto-start is disabled via configuration");
  } else {
    AutoKillAndStart(*s.profiles, services.logger);
  }
  return Serve(s, services, stop);
}

}  // namespace

int RunServer() noexcept {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    static StopSignal stop;  // its thread may outlive this call
    return Run(stop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: server start-up failed: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "Error: server start-up failed\n");
    return 1;
  }
}

}  // namespace tovrik::server
