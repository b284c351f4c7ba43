#include "supervision/process_guardian.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/status.h"
#include "config/settings.h"

namespace tovrik {
namespace {

using std::chrono::steady_clock;
using std::chrono::system_clock;

constexpr auto kPauseAfterRestart = std::chrono::milliseconds(1000);
constexpr char kCycleError[] = "Error in Process Guardian monitoring cycle";

}  // namespace

GuardianSettings ReadGuardianSettings() {
  GuardianSettings s;
  s.IsEnabled = Settings::kGuardianEnabled.Read();
  s.MonitoringIntervalMs = Settings::kGuardianMonitorIntervalMs.Read();
  s.MaxRestartAttempts = Settings::kGuardianMaxRestartAttempts.Read();
  s.RestartCooldownMinutes = Settings::kGuardianRestartCooldownMinutes.Read();
  return s;
}

ProcessGuardian::ProcessGuardian(
    std::shared_ptr<const ProcessProfiles> profile_options, Logger logger)
    : ProcessGuardian(std::move(profile_options), std::move(logger),
                      DefaultGuardianOps(),
                      [] { return system_clock::now(); }) {}

// Keeps only a reference to ops, which must outlive the guardian. settings_ is filled in the
// initializer list, so the line logged below shows the values that stay in force.
ProcessGuardian::ProcessGuardian(
    std::shared_ptr<const ProcessProfiles> profile_options, Logger logger,
    GuardianOps& ops, Clock clock)
    : profile_options_(std::move(profile_options)),
      logger_(std::move(logger)),
      ops_(ops),
      clock_(std::move(clock)),
      settings_(ReadGuardianSettings()) {
  logger_.Information(
      "Guardian configured: Enabled={IsEnabled}, "
      "Interval={MonitoringIntervalMs}ms, MaxRestarts={MaxRestartAttempts}, "
      "Cooldown={RestartCooldownMinutes}min",
      settings_.IsEnabled, settings_.MonitoringIntervalMs,
      settings_.MaxRestartAttempts, settings_.RestartCooldownMinutes);
}

ProcessGuardian::~ProcessGuardian() { Stop(); }

void ProcessGuardian::Start() {
  // The flag is set once ExecuteAsync has returned, on whichever path, because a jthread has no
  // timed join and StopWithin needs something to wait on.
  thread_ = std::jthread([this](std::stop_token stop) {
    ExecuteAsync(stop);
    std::lock_guard<std::mutex> lock(pause_mu_);
    loop_ended_ = true;
    pause_cv_.notify_all();
  });
}

void ProcessGuardian::RequestStop() {
  thread_.request_stop();
  std::lock_guard<std::mutex> lock(pause_mu_);
  pause_cv_.notify_all();
}

void ProcessGuardian::Stop() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool ProcessGuardian::StopWithin(std::chrono::milliseconds limit) {
  RequestStop();
  if (!thread_.joinable()) return true;
  {
    std::unique_lock<std::mutex> lock(pause_mu_);
    // The predicate also covers a loop that ended before this wait began. On a timeout the thread
    // stays joinable, so a later Stop or the destructor still waits for it, without a limit.
    if (!pause_cv_.wait_for(lock, limit, [this] { return loop_ended_; })) {
      return false;
    }
  }
  thread_.join();
  return true;
}

void ProcessGuardian::ExecuteAsync(std::stop_token stop) {
  if (!settings_.IsEnabled) {
    logger_.Information("Process Guardian is disabled via configuration");
    return;
  }
  logger_.Information("Process Guardian started - monitoring processes");
  while (!stop.stop_requested()) {
    try {
      MonitorProcesses();
      const PauseOutcome pause = Pause(stop);
      if (pause == PauseOutcome::kElapsed) continue;
      if (pause == PauseOutcome::kStopped) {
        logger_.Information("Process Guardian monitoring cancelled");
        return;
      }
      logger_.LogError(
          LogLevel::kError,
          Status::Error(
              "The monitoring interval must be -1 or a non-negative number "
              "of milliseconds: " +
              std::to_string(settings_.MonitoringIntervalMs)),
          kCycleError);
    } catch (const std::exception& e) {
      logger_.LogError(LogLevel::kError, e, kCycleError);
    }
    if (Pause(stop) != PauseOutcome::kElapsed) return;
  }
}

ProcessGuardian::PauseOutcome ProcessGuardian::Pause(std::stop_token stop) {
  const int32_t ms = settings_.MonitoringIntervalMs;
  if (ms < -1) return PauseOutcome::kInvalid;
  std::unique_lock<std::mutex> lock(pause_mu_);
  auto stopped = [&] { return stop.stop_requested(); };
  // With -1 there is no timeout, so only the stop signal ends the wait. 0 goes on to a timed wait
  // that returns at once, and cycles follow each other without a gap.
  if (ms == -1) {
    pause_cv_.wait(lock, stop, stopped);
    return PauseOutcome::kStopped;
  }
  bool was_stopped =
      pause_cv_.wait_for(lock, stop, std::chrono::milliseconds(ms), stopped);
  return was_stopped ? PauseOutcome::kStopped : PauseOutcome::kElapsed;
}

void ProcessGuardian::MonitorProcesses() {
  // Each restart attempt is followed by a one-second pause that overlaps the
  // checks of the following profiles; the cycle ends when the last ends.
  steady_clock::time_point pauses_end = steady_clock::time_point::min();
  // The checks share one look at the process table until a restart attempt
  // may have changed it.
  LivenessSnapshot look([this] { return ops_.ReadProcessTable(); });
  for (const auto& [key, profile] : profile_options_->Profiles) {
    MonitorProcess(*profile, look, &pauses_end);
  }
  // libstdc++ sleeps once for a steady clock, and Windows' sleep may end
  // up to a tick before the steady clock says the time is up.
  for (auto now = steady_clock::now(); now < pauses_end;
       now = steady_clock::now()) {
    std::this_thread::sleep_for(pauses_end - now);
  }
}

void ProcessGuardian::MonitorProcess(ProcessProfile& profile,
                                     LivenessSnapshot& look,
                                     steady_clock::time_point* pauses_end) {
  const std::optional<std::string> pattern = profile.KillPattern.Get();
  if (!pattern || pattern->empty()) return;
  const std::string name = profile.Name.Get();
  try {
    const bool running = look.IsProcessRunning(pattern);
    ops_.UpdateHealthCheck(name, running);
    if (running) {
      auto it = trackers_.find(name);
      if (it != trackers_.end() &&
          ShouldResetCounter(it->second, clock_(),
                             settings_.RestartCooldownMinutes)) {
        it->second.RestartAttempts = 0;
        logger_.Information("Reset restart counter for process '{ProfileName}'",
                            name);
      }
      return;
    }
    logger_.Warning("Process '{ProfileName}' is not running", name);
    HandleProcessFailure(profile, look, pauses_end);
  } catch (const std::exception& e) {
    logger_.LogError(LogLevel::kError, e,
                     "Error monitoring process '{ProfileName}'", name);
  }
}

void ProcessGuardian::HandleProcessFailure(
    ProcessProfile& profile, LivenessSnapshot& look,
    steady_clock::time_point* pauses_end) {
  const std::string name = profile.Name.Get();
  RestartTracker& tracker = GetOrCreateRestartTracker(name);
  switch (DecideOnFailure(tracker, clock_(), settings_.RestartCooldownMinutes,
                          settings_.MaxRestartAttempts)) {
    case FailureDecision::kWaitForCooldown:
      return;
    case FailureDecision::kLimitReached:
      logger_.Error(
          "Process '{ProfileName}' has exceeded maximum restart attempts "
          "({MaxRestartAttempts}). Stopping guardian monitoring for this "
          "process",
          name, settings_.MaxRestartAttempts);
      return;
    case FailureDecision::kRestart:
      break;
  }
  tracker.RestartAttempts += 1;
  tracker.LastRestartAttempt = clock_();
  logger_.Information(
      "Attempting to restart process '{ProfileName}' (attempt "
      "{RestartAttempts}/{MaxRestartAttempts})",
      name, tracker.RestartAttempts, settings_.MaxRestartAttempts);
  ProcessStartResult result = ops_.StartProcess(profile);
  look.Refresh();
  if (result.Success) {
    logger_.Information(
        "Successfully restarted process '{ProfileName}' with PID {ProcessId}",
        name, result.ProcessId);
    if (ops_.IsRegistered(name)) ops_.IncrementRestartCount(name);
  } else {
    logger_.Error("Failed to restart process '{ProfileName}': {Error}", name,
                  result.Error.value_or(""));
  }
  *pauses_end = std::max(*pauses_end, steady_clock::now() + kPauseAfterRestart);
}

RestartTracker& ProcessGuardian::GetOrCreateRestartTracker(
    const std::string& name) {
  // Inserts a default tracker for a new name. The reference stays valid while other names are
  // added, since unordered_map does not move its elements; profiles with equal names share one
  // tracker.
  return trackers_[name];
}

}  // namespace tovrik
