#include "testing/sleeper.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "testing/run_binary.h"

namespace tovrik::test {

std::string SleeperPath() {
  return std::string(TOVRIK_TEST_PROGRAM_DIR) + "/tovrik_test_sleeper";
}

std::string UniqueMarker() {
  // The shared atomic counter keeps markers apart within one process, even across threads; the pid
  // and random part separate different runs.
  static std::atomic<int> counter{0};
  std::random_device random;
  return "tvk-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
         "-" + std::to_string(random() % 1000000);
}

SleeperProgram SleeperFoundBy(const std::string& marker) {
  return {SleeperPath(), marker};
}

platform::SpawnRequest SleeperRequest(const std::string& marker) {
  platform::SpawnRequest request;
  request.program = SleeperPath();
  request.args = {marker};
  request.argument_text = marker;
  return request;
}

std::optional<std::string> WaitForFile(const std::string& path,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    if (in) {
      std::ostringstream content;
      content << in.rdbuf();
      return content.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::vector<std::string> ReportValues(const std::string& report,
                                      const std::string& key) {
  std::vector<std::string> values;
  const std::string prefix = key + "=";
  for (const std::string& line : Lines(report)) {
    // The prefix must start the line: key "pid" takes "12" from "pid=12" but skips "ppid=7".
    if (line.rfind(prefix, 0) == 0)
      values.push_back(line.substr(prefix.size()));
  }
  return values;
}

bool IsAlive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return false;
  // The state follows the parenthesised name.
  size_t close = content.rfind(')');
  return close != std::string::npos && close + 2 < content.size() &&
         content[close + 2] != 'Z';
}

bool WaitUntilGone(int pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (IsAlive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool IsRunningMatching(const std::string& marker) {
  RunOptions o;
  o.program = "/usr/bin/pgrep";
  // -f matches the full command line rather than the process name, and "--" keeps a marker
  // starting with a dash from being read as an option.
  o.args = {"-f", "--", marker};
  // pgrep exits with 0 only when something matched; a timeout or failed start leaves -1 and so
  // counts as no match.
  return RunProgram(o).exit_code == 0;
}

void KillMatching(const std::string& marker) {
  RunOptions o;
  o.program = "/usr/bin/pkill";
  o.args = {"-KILL", "-f", "--", marker};
  (void)RunProgram(o);
}

}  // namespace tovrik::test
