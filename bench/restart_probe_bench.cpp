// One restart-after-SIGKILL sample: ends the one process matching PATTERN
// with SIGKILL and reports, in milliseconds, how long until another process
// matches it, polling the process table every 2 ms (30 s at most). Prints
// "<ms>" or "timeout". Used by bench/guardian_cpu.sh.
//   restart_probe_bench PATTERN

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/process_table.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace platform = tovrik::platform;

std::vector<int32_t> Matching(const std::string& pattern) {
  platform::ProcessTableResult r =
      platform::DefaultProcessControl().ReadTable();
  return r.ok() ? platform::MatchingProcesses(*r, pattern)
                : std::vector<int32_t>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: restart_probe_bench PATTERN\n");
    return 2;
  }
  const std::string pattern = argv[1];
  const std::vector<int32_t> before = Matching(pattern);
  if (before.size() != 1) {
    std::printf("found %zu processes\n", before.size());
    return 1;
  }
  kill(before[0], SIGKILL);
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(30)) {
    for (int32_t pid : Matching(pattern)) {
      if (pid != before[0]) {
        std::printf("%.1f\n", std::chrono::duration<double, std::milli>(
                                  Clock::now() - start)
                                  .count());
        return 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("timeout\n");
  return 1;
}
