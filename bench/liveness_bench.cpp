// The guardian's cycle when nothing needs a restart, with 1, 10 and 100
// profiles whose programs run (each a /bin/sleep with an argument of its
// own), against the bare liveness shell `bash -c 'pgrep -f -- "$P"'` of one
// profile, started through the same command runner; the two alternate for
// many rounds in one run. Prints, per profile count, the machine's process
// count, the mean cycle and its share per profile, the bare check and the
// ratio cycle / bare check (target: well under 1 ms per profile).
//   liveness_bench [rounds]   (default 50)

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/logger_helper.h"
#include "platform/command.h"
#include "platform/spawn.h"
#include "supervision/process_guardian.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int ProcessCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    n += name.find_first_not_of("0123456789") == std::string::npos;
  }
  return n;
}

// Starts `count` sleeps with arguments of their own and a profile table
// whose patterns find exactly them.
std::shared_ptr<tovrik::ProcessProfiles> StartPrograms(int count,
                                                       std::vector<int>& pids) {
  auto table = std::make_shared<tovrik::ProcessProfiles>();
  for (int i = 0; i < count; ++i) {
    const std::string arg =
        "1000000." + std::to_string(getpid()) + std::to_string(1000 + i);
    tovrik::platform::SpawnRequest request;
    request.program = "/bin/sleep";
    request.args = {arg};
    tovrik::Result<int32_t> r = tovrik::platform::SpawnDetached(request);
    if (r.ok()) pids.push_back(*r);
    auto profile = std::make_shared<tovrik::ProcessProfile>();
    profile->Name.Set("bench" + std::to_string(i));
    profile->Path.Set("/bin/sleep");
    profile->KillPattern.Set("^/bin/sleep " + arg + "$");
    table->Profiles.Set("bench" + std::to_string(i), profile);
  }
  return table;
}

void Measure(int count, int rounds) {
  std::vector<int> pids;
  auto table = StartPrograms(count, pids);
  tovrik::ProcessGuardian guardian(
      table, tovrik::LoggerHelper::GetLogger("tovrik.ProcessGuardian"));
  tovrik::platform::Command bare;
  bare.program = "/bin/bash";
  bare.args = {"-c", "pgrep -f -- \"$P\""};
  bare.env = {{"P", *table->Profiles.begin()->second->KillPattern.Get()}};
  tovrik::platform::CommandRunner& runner =
      tovrik::platform::DefaultCommandRunner();
  for (int i = 0; i < 3; ++i) {  // warm caches
    guardian.MonitorProcesses();
    (void)runner.Run(bare);
  }
  Clock::duration cycles{}, checks{};
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    guardian.MonitorProcesses();
    cycles += Clock::now() - start;
    start = Clock::now();
    (void)runner.Run(bare);
    checks += Clock::now() - start;
  }
  const double cycle_ms = Ms(cycles) / rounds;
  const double bare_ms = Ms(checks) / rounds;
  std::printf(
      "%3d profiles  %4d processes  cycle %7.3f ms  per profile %7.3f ms  "
      "bare pgrep check %7.3f ms  ratio cycle/bare %.3f\n",
      count, ProcessCount(), cycle_ms, cycle_ms / count, bare_ms,
      cycle_ms / bare_ms);
  for (int pid : pids) kill(pid, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::printf("guardian cycle with nothing to restart, %d rounds\n", rounds);
  for (int count : {1, 10, 100}) Measure(count, rounds);
  return 0;
}
