// Starting detached programs: what the child gets (arguments, environment,
// folder, descriptors, session, signal state), that every child is reaped,
// and the failure texts.

#include "platform/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/self.h"
#include "testing/sleeper.h"
#include "testing/temp_dir.h"

namespace tovrik {
namespace {

using platform::SpawnDetached;
using platform::SpawnRequest;
using Lines = std::vector<std::string>;

// The ids of this process's children that are zombies.
std::vector<int> ZombieChildren() {
  // Looks at /proc instead of calling waitpid, which would itself reap the children and hide what
  // the test is after.
  std::vector<int> zombies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no such file, and a process may vanish between the
    // listing and the read; both are skipped.
    if (!std::getline(stat, line)) continue;
    // A program name may itself hold spaces and parentheses, so the fields are read from after the
    // last ")".
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // For "123 (true) Z 77 ..." this reads state 'Z' and parent 77.
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
      continue;
    // "/proc/self" has a stat file too, but a process is not its own parent, so std::stoi sees
    // just numeric folder names.
    if (state == 'Z' && ppid == getpid())
      zombies.push_back(std::stoi(entry.path().filename()));
  }
  return zombies;
}

// Whether `signal` is in the hexadecimal signal set "<key>:\t<hex>" of a
// sleeper report; a missing line counts as yes, so that the test fails.
bool MaskHas(const std::string& report, const std::string& key, int signal) {
  size_t at = report.find(key + ":");
  if (at == std::string::npos) return true;  // absent counts as a failure
  // Skips the key and its colon; std::stoull passes over the tab and stops at the line end.
  unsigned long long mask =
      std::stoull(report.substr(at + key.size() + 1), nullptr, 16);
  // Signal n is bit n - 1: SIGTERM is 15, so it is set in a mask of 4000 hexadecimal, bit 14.
  return (mask >> (signal - 1)) & 1ULL;
}

// Sleepers run until a signal ends them, so each test passes marker_ as an argument to those it
// starts, and TearDown uses it to find and kill them. TearDown also runs after a fatal assertion,
// which returns from the test body early.
class SpawnTest : public ::testing::Test {
 protected:
  void TearDown() override { test::KillMatching(marker_); }
  std::string marker_ = test::UniqueMarker();
  test::TempDir dir_;
};

TEST_F(SpawnTest, ChildGetsOnlyWhatItIsGiven) {
  // Leave the child every chance to inherit: a descriptor and a listening
  // socket without close-on-exec, blocked and ignored signals.
  int leaked = open("/dev/null", O_RDONLY);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(leaked, 3);
  ASSERT_GE(listener, 3);
  ASSERT_EQ(0, listen(listener, 1));
  sigset_t block, previous_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &block, &previous_mask);
  struct sigaction ignore {
  }, old_int{}, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGPIPE, &ignore, &old_pipe);

  const std::string report = dir_.Path("report");
  SpawnRequest request;
  request.program = test::SleeperPath();
  request.args = {"--report", report,  "--env", "A",         "--env",
                  "B",        "--env", "PATH",  "two words", marker_};
  request.environment = {"A=1", "B=x=y z"};
  request.working_directory = dir_.Path();
  Result<int32_t> r = SpawnDetached(request);

  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  close(leaked);
  close(listener);

  ASSERT_TRUE(r.ok()) << r.error();
  std::optional<std::string> got = test::WaitForFile(report);
  ASSERT_TRUE(got);
  EXPECT_EQ((Lines{"--report", report, "--env", "A", "--env", "B", "--env",
                   "PATH", "two words", marker_}),
            test::ReportValues(*got, "arg"));
  EXPECT_EQ((Lines{dir_.Path()}), test::ReportValues(*got, "cwd"));
  EXPECT_EQ((Lines{"1"}), test::ReportValues(*got, "env:A"));
  EXPECT_EQ((Lines{"x=y z"}), test::ReportValues(*got, "env:B"));
  EXPECT_NE(std::string::npos, got->find("env:PATH unset\n"));
  EXPECT_EQ((Lines{"0", "1", "2"}), test::ReportValues(*got, "fd"));
  const std::string pid = std::to_string(*r);
  EXPECT_EQ((Lines{pid}), test::ReportValues(*got, "sid"));  // a session leader
  EXPECT_EQ((Lines{pid}), test::ReportValues(*got, "pgid"));
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(MaskHas(*got, "SigBlk", s));
    EXPECT_FALSE(MaskHas(*got, "SigIgn", s));
  }
  Result<std::string> name = platform::ReadProcessName(*r);
  ASSERT_TRUE(name.ok()) << name.error();
  EXPECT_EQ("tovrik_test_sle", *name);
}

TEST_F(SpawnTest, EveryChildIsReaped) {
  SpawnRequest quick;
  quick.program = "/bin/true";
  for (int i = 0; i < 40; ++i) {
    Result<int32_t> r = SpawnDetached(quick);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  SpawnRequest sleeper;
  sleeper.program = test::SleeperPath();
  sleeper.args = {marker_};
  Result<int32_t> killed = SpawnDetached(sleeper);
  ASSERT_TRUE(killed.ok()) << killed.error();
  ASSERT_EQ(0, kill(*killed, SIGKILL));

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ZombieChildren().empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ZombieChildren().empty());
  // Once reaped, the process has no name to read.
  Result<std::string> name = platform::ReadProcessName(*killed);
  EXPECT_FALSE(name.ok());
  EXPECT_EQ("open /proc/" + std::to_string(*killed) +
                "/comm: No such file or directory",
            name.error());
}

TEST_F(SpawnTest, RelativeProgramIsFoundFromTheManagersFolder) {
  const std::string relative =
      std::filesystem::relative(test::SleeperPath(),
                                platform::CurrentDirectory())
          .string();
  ASSERT_NE('/', relative.front());
  const std::string report = dir_.Path("report");
  SpawnRequest request;
  request.program = relative;
  request.args = {"--report", report, marker_};
  request.working_directory = dir_.Path();
  Result<int32_t> r = SpawnDetached(request);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(test::WaitForFile(report));
}

TEST_F(SpawnTest, FailuresNameProgramFolderAndReason) {
  SpawnRequest missing;
  missing.program = dir_.Path("missing");
  missing.working_directory = dir_.Path();
  Result<int32_t> r = SpawnDetached(missing);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("start '" + dir_.Path("missing") + "' in '" + dir_.Path() +
                "': No such file or directory",
            r.error());

  SpawnRequest no_folder;
  no_folder.program = "/bin/true";
  no_folder.working_directory = dir_.Path("gone");
  r = SpawnDetached(no_folder);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("start '/bin/true' in '" + dir_.Path("gone") +
                "': No such file or directory",
            r.error());
}

}  // namespace
}  // namespace tovrik
