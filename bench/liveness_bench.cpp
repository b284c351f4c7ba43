// One ProcessManager::IsProcessRunning call against the bare liveness shell
// (/bin/bash -c 'pgrep -f -- "$P" | wc -l') started by the same command
// runner, alternating which goes first, for many rounds in one run. Prints
// both mean times and the ratio ours / bare.
//   liveness_bench [rounds]   (default 300)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/command.h"
#include "supervision/process_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::string pattern = "tovrik-bench-absent-" + std::to_string(getpid());
  tovrik::platform::Command bare;
  bare.program = "/bin/bash";
  bare.args = {"-c", "pgrep -f -- \"$P\" | wc -l"};
  bare.env = {{"P", pattern}};
  tovrik::platform::CommandRunner& runner =
      tovrik::platform::DefaultCommandRunner();

  bool found = false;
  for (int i = 0; i < 10; ++i) {  // warm caches
    found |= tovrik::ProcessManager::IsProcessRunning(pattern);
    found |= runner.Run(bare).output != "0\n";
  }
  Clock::duration ours{}, theirs{};
  for (int i = 0; i < rounds; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ours_now = (turn == 0) == (i % 2 == 0);
      const auto start = Clock::now();
      if (ours_now) {
        found |= tovrik::ProcessManager::IsProcessRunning(pattern);
      } else {
        found |= runner.Run(bare).output != "0\n";
      }
      (ours_now ? ours : theirs) += Clock::now() - start;
    }
  }
  const double ours_ms = Seconds(ours) * 1000 / rounds;
  const double bare_ms = Seconds(theirs) * 1000 / rounds;
  std::printf("rounds: %d\n", rounds);
  std::printf("IsProcessRunning:  %.3f ms mean\n", ours_ms);
  std::printf("bare pgrep shell:  %.3f ms mean\n", bare_ms);
  std::printf("ratio ours/bare:   %.3f (target <= 1.5)\n", ours_ms / bare_ms);
  if (found) std::printf("warning: the pattern matched a process\n");
  return 0;
}
