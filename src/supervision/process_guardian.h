// ProcessGuardian is the server's one background service: cycle after cycle
// it checks every profile that has a kill pattern, records the result in the
// process registry and restarts a program found not running, at most
// MaxRestartAttempts times in a row and at least RestartCooldownMinutes
// apart. Its settings are read once, at construction. The loop runs on a
// thread of its own from Start() until Stop(); the stop signal cuts the
// interval pause short at once but never a cycle, whose one-second pauses
// after restart attempts overlap the rest of the cycle (the cycle ends when
// the last of them ends). The restart trackers are touched only by the loop
// (or by a test that drives MonitorProcesses while the loop is not running).
// It restarts programs only through GuardianOps::StartProcess and never stops
// one. Nothing it does throws to its caller; errors are logged.

#ifndef TOVRIK_SUPERVISION_PROCESS_GUARDIAN_H_
#define TOVRIK_SUPERVISION_PROCESS_GUARDIAN_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

#include "config/logger.h"
#include "config/process_profile.h"
#include "platform/process_table.h"
#include "supervision/liveness_snapshot.h"
#include "supervision/restart_tracker.h"
#include "supervision/results.h"

namespace tovrik {

struct GuardianSettings {
  bool IsEnabled = true;
  int32_t MonitoringIntervalMs = 2000;  // pause after each cycle; -1 forever
  int32_t MaxRestartAttempts = 3;       // attempts in a row before giving up
  int32_t RestartCooldownMinutes = 5;   // least time between two attempts
};

// The four GUARDIAN_ settings, read in order through EnvLoader.
GuardianSettings ReadGuardianSettings();

// The process-control operations the guardian calls; the default wires them
// to the process table, ProcessManager and ProcessStateManager, tests pass
// fakes. A cycle reads the process table once, and again after each restart
// attempt, and checks every kill pattern against the table it last read.
class GuardianOps {
 public:
  virtual ~GuardianOps() = default;
  virtual platform::ProcessTableResult ReadProcessTable() = 0;
  virtual ProcessStartResult StartProcess(ProcessProfile& profile) = 0;
  virtual void UpdateHealthCheck(const std::string& name, bool running) = 0;
  virtual bool IsRegistered(const std::string& name) = 0;
  virtual void IncrementRestartCount(const std::string& name) = 0;
};
GuardianOps& DefaultGuardianOps();

class ProcessGuardian {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Reads the settings and writes the configuration line.
  ProcessGuardian(std::shared_ptr<const ProcessProfiles> profile_options,
                  Logger logger);
  ProcessGuardian(std::shared_ptr<const ProcessProfiles> profile_options,
                  Logger logger, GuardianOps& ops, Clock clock);
  ~ProcessGuardian();  // signals the loop to stop and waits for it
  ProcessGuardian(const ProcessGuardian&) = delete;
  ProcessGuardian& operator=(const ProcessGuardian&) = delete;

  // Runs ExecuteAsync on the guardian's own thread.
  void Start();
  // Sets the stop signal (Dispose); the loop ends at its next stop point.
  void RequestStop();
  // RequestStop, then waits for the loop to end.
  void Stop();
  // RequestStop, then waits at most `limit` for the loop to end; false when
  // it still runs (a cycle busy with a long restart).
  bool StopWithin(std::chrono::milliseconds limit);

  // The loop; returns when it ends.
  void ExecuteAsync(std::stop_token stop);
  // One cycle over the profile table.
  void MonitorProcesses();

  const GuardianSettings& settings() const { return settings_; }
  RestartTracker& GetOrCreateRestartTracker(const std::string& name);

 private:
  enum class PauseOutcome { kElapsed, kStopped, kInvalid };

  void MonitorProcess(ProcessProfile& profile, LivenessSnapshot& look,
                      std::chrono::steady_clock::time_point* pauses_end);
  void HandleProcessFailure(ProcessProfile& profile, LivenessSnapshot& look,
                            std::chrono::steady_clock::time_point* pauses_end);
  PauseOutcome Pause(std::stop_token stop);

  std::shared_ptr<const ProcessProfiles> profile_options_;
  Logger logger_;
  GuardianOps& ops_;
  Clock clock_;
  GuardianSettings settings_;
  std::unordered_map<std::string, RestartTracker> trackers_;  // loop only
  std::mutex pause_mu_;
  std::condition_variable_any pause_cv_;
  bool loop_ended_ = false;  // guarded by pause_mu_
  std::jthread thread_;
};

}  // namespace tovrik

#endif  // TOVRIK_SUPERVISION_PROCESS_GUARDIAN_H_
