#include "server/server_host.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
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
#include "platform/console_stop.h"
#include "platform/path_text.h"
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

void CreateLogDirectory(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  const std::filesystem::path path = platform::PathOf(folder);
  if (std::filesystem::is_directory(path, ec)) return;
  std::filesystem::create_directories(path, ec);
  if (ec || !std::filesystem::is_directory(path, ec)) {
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
      logger.Information(
          "Process '{ProfileName}' already exists, will start from {Path}",
          name, profile.Path.Get());
    } else {
      logger.Information(
          "Process '{ProfileName}' will be downloaded from {Url}, extracted, "
          "and started",
          name, *url);
    }
    ProcessStartResult result = ProcessManager::StartProcessAsync(profile);
    if (result.Success) {
      logger.Information(
          "✓ Successfully started process '{ProfileName}' with PID {ProcessId}",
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
  for (const auto& [key, profile] : profiles.Profiles)
    StartProfile(*profile, logger);
}

// Where server mode stands, shared by the thread that runs it, the thread
// that takes the stop signals and RunServer, which waits for the end.
// Before the host runs there is nothing to stop in order (no listener, no
// guardian, no stop hook yet), so a stop signal then ends server mode at
// once and abandons the start-up; once the host runs, it releases
// WaitForStop, and the stop goes in order.
class ServerState {
 public:
  // A stop signal arrived (SIGINT, SIGTERM, or Ctrl+C and console close,
  // which Asio maps to them on Windows).
  void Signalled() {
    std::lock_guard<std::mutex> lock(mu_);
    signalled_ = true;
    cv_.notify_all();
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
  // Server mode has ended with `code`; `abandoned` when work that still
  // blocks is left behind, so the runner's thread must not be waited for.
  void Ended(int code, bool abandoned) {
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    code_ = code;
    abandoned_ = abandoned;
    cv_.notify_all();
  }
  // Waits until server mode ends or a signal comes before the host runs.
  ServerOutcome WaitForEnd() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return ended_ || (signalled_ && !running_); });
    if (!ended_) return {0, true};
    return {code_, abandoned_};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool signalled_ = false;  // guarded by mu_
  bool running_ = false;    // guarded by mu_
  bool ended_ = false;      // guarded by mu_
  int code_ = 0;            // guarded by mu_
  bool abandoned_ = false;  // guarded by mu_
};

// Blocks the calling thread for good: what it owns is still in use by work
// that was abandoned, and the process is about to end.
[[noreturn]] void Park() {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mu);
  for (;;) cv.wait(lock);
}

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
  s.profiles =
      std::make_shared<const ProcessProfiles>(EnvLoader::LoadProcessProfiles());
  s.host = Settings::kApiHost.Read();
  s.port = Settings::kApiPort.Read();
  return s;
}

// Serves the routes and runs the guardian until a stop signal.
int Serve(const StartupSettings& s, const HostServices& services,
          ServerState& stop) {
  Logger lifetime = s.logging->CreateLogger("tovrik.Host");
  auto routes = std::make_shared<RouteTable>();
  RegisterRoutes(*routes, services);
  HttpServerOptions options;
  options.on_unexpected_error = [lifetime](const char* what) {
    lifetime.Error("Connection closed after an unexpected error: {Error}",
                   std::string(what));
  };
  HttpServer server(routes, options);
  Result<uint16_t> listen = server.Listen(s.host, s.port);
  if (!listen.ok()) {
    throw StartupFailure("cannot use the listening address http://" + s.host +
                         ":" + std::to_string(s.port) + ": " + listen.error());
  }
  lifetime.Information("Now listening on: {Address}",
                       "http://" + s.host + ":" + std::to_string(*listen));
  ProcessGuardian guardian(s.profiles,
                           s.logging->CreateLogger("tovrik.ProcessGuardian"));
  stop.HostRunning();
  guardian.Start();
  lifetime.Information("Application started. Press Ctrl+C to shut down.");

  stop.WaitForStop();
  services.logger.Information(
      "Application shutting down - stopping guardian...");
  const bool guardian_stopped = guardian.StopWithin(kShutdownLimit);
  const bool server_drained = server.Stop(kShutdownLimit);
  if (!guardian_stopped || !server_drained) {
    // A restart or request still blocks (a download, say): it is abandoned,
    // like the programs, which keep running.
    lifetime.Warning("Shutdown limit reached; abandoning work still running");
    stop.Ended(0, /*abandoned=*/true);
    Park();  // the server and guardian are still in use by that work
  }
  return 0;
}

int Run(ServerState& stop) {
  StartupSettings s = PrepareStartup();
  HostServices services{s.profiles, s.logging,
                        s.logging->CreateLogger("Program"), false};
  LoggerHelper::SetSharedFactory(s.logging);
  if (!Settings::kAutoStartEnabled.Read()) {
    services.logger.Information("Auto-start is disabled via configuration");
  } else {
    AutoKillAndStart(*s.profiles, services.logger);
  }
  return Serve(s, services, stop);
}

// Runs server mode on a thread of its own, so that a stop signal during the
// start-up can end it without waiting for a start or download in progress.
int RunInOrder(ServerState& state) noexcept {
  try {
    return Run(state);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: server start-up failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Error: server start-up failed\n");
  }
  return 1;
}

}  // namespace

ServerOutcome RunServer() noexcept {
  try {
    // Lives as long as the process: an abandoned runner may still use it.
    static ServerState state;
    boost::asio::io_context signal_io;
    boost::asio::signal_set signals(signal_io, SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code& ec, int) {
      if (!ec) state.Signalled();
    });
    platform::CallOnConsoleStop([] { state.Signalled(); });
    std::thread signal_thread([&signal_io] { signal_io.run(); });
    std::thread runner([] {
      const int code = RunInOrder(state);
      state.Ended(code, /*abandoned=*/false);
    });
    const ServerOutcome outcome = state.WaitForEnd();
    signal_io.stop();
    signal_thread.join();
    if (outcome.work_abandoned) {
      runner.detach();
    } else {
      runner.join();
    }
    return outcome;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: server start-up failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Error: server start-up failed\n");
  }
  return {1, false};
}

}  // namespace tovrik::server
