// The real process table against the real `pgrep -f`: on programs this test
// starts (plain, with empty and blank arguments, control characters and
// non-ASCII bytes, a zombie, command lines at and beyond pgrep's cut), each
// pattern of a table must pick exactly the processes pgrep picks, in a UTF-8
// locale and in the C locale.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>

#include "platform/environment.h"
#include "platform/process_table.h"
#include "platform/process_table_posix.h"
#include "platform/spawn.h"
#include "testing/run_binary.h"
#include "testing/saved_env.h"
#include "testing/sleeper.h"

namespace tovrik::platform {
namespace {

constexpr char kTail[] = "TAILMARK";

class PgrepAgreementTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int pid : mine_) ::kill(pid, SIGKILL);
  }

  int Start(std::vector<std::string> args) {
    SpawnRequest request;
    request.program = test::SleeperPath();
    request.args = std::move(args);
    Result<int32_t> r = SpawnDetached(request);
    EXPECT_TRUE(r.ok()) << r.error();
    const int pid = r.ok() ? *r : 0;
    mine_.insert(pid);
    return pid;
  }

  // The sleeper's line with `arg` after the marker argument.
  std::string LineOf(const std::string& arg) const {
    return test::SleeperPath() + " " + marker_ + "long " + arg;
  }

  std::set<int> Ours(const std::string& pattern) const {
    ProcessTableResult r = PosixProcessControl().ReadTable();
    EXPECT_TRUE(r.ok()) << r.error();
    std::set<int> found;
    for (int32_t pid : MatchingProcesses(*r, pattern)) {
      if (mine_.count(pid) > 0) found.insert(pid);
    }
    return found;
  }

  std::set<int> Pgrep(const std::string& pattern, const std::string& locale) {
    test::RunOptions o;
    o.program = "/usr/bin/pgrep";
    o.args = {"-f", "--", pattern};
    o.env = {{"LC_ALL", locale}};
    std::set<int> found;
    for (const std::string& line : test::Lines(test::RunProgram(o).output)) {
      if (line.empty() ||
          line.find_first_not_of("0123456789") != std::string::npos) {
        continue;  // pgrep's complaints
      }
      if (mine_.count(std::stoi(line)) > 0) found.insert(std::stoi(line));
    }
    return found;
  }

  std::string marker_ = test::UniqueMarker();
  std::set<int> mine_;
  test::SavedEnv saved_{{"LC_ALL"}};
};

TEST_F(PgrepAgreementTest, EveryPatternPicksWhatPgrepPicks) {
  const std::string zombie = "tz" + marker_.substr(marker_.size() - 6);
  const std::string sleeper = test::SleeperPath();
  Start({marker_, "alpha"});
  Start({marker_ + "beta", "", "gamma", ""});
  // After the first byte that opens no UTF-8 sequence, pgrep escapes the
  // rest as in the C locale.
  Start({marker_, "x\x01y", "caf\xC3\xA9", "h\xFFh", "tab\there", "nl\nx",
         "late\xC3\xA9"});
  Start({marker_, "  ", "blank"});
  Start({marker_, "--zombie", zombie});
  // One line that ends exactly at the cut, one that runs past it.
  const size_t room = kCommandLineLimit - LineOf(kTail).size();
  const std::string at_cut = std::string(room, 'L') + kTail;
  Start({marker_ + "long", at_cut});
  Start({marker_ + "long", std::string(room + 1, 'L') + kTail});
  // The zombie is one of this test's processes too.
  for (int tries = 0; tries < 500 && mine_.size() < 8; ++tries) {
    ProcessTableResult r = PosixProcessControl().ReadTable();
    for (int32_t pid : MatchingProcesses(*r, "^\\[" + zombie + "\\]")) {
      mine_.insert(pid);
    }
    if (mine_.size() < 8) usleep(10000);
  }
  ASSERT_EQ(8u, mine_.size());

  struct Case {
    std::string pattern;
    size_t want;  // in the UTF-8 locale
  };
  const std::string m = marker_;
  const Case kCases[] = {
      {m, 7},
      {m + " alpha$", 1},
      {"^" + m, 0},
      {m + "$", 0},
      {m + "beta  gamma$", 1},  // the empty arguments
      {m + "beta gamma", 0},
      {m + "(beta|long)", 3},
      {m + "[bl]", 3},
      {m + " [[:alpha:]]+$", 1},
      {" ", 8},
      {"   blank$", 1},
      {"x\\?y", 1},
      {"x\x01y", 0},
      {"caf\xC3\xA9", 1},
      {"caf.( |$)", 1},
      {"y caf. h", 1},  // "." is one character in UTF-8, one byte in C
      {"y caf.. h", 0},
      {"h\\?h", 1},
      {"tab\\.here", 1},
      {"tab\\?here", 0},
      {"late\\?\\?$", 1},
      {"nl x", 1},
      {"^\\[" + zombie + "\\] <defunct>$", 1},
      {"^\\[" + zombie + "\\]$", 0},
      {"L" + std::string(kTail), 1},  // only the line that ends at the cut
      {"TAILMAR$", 1},
      // As long as an argument can be (the sleeper's path holds no "+").
      {LineOf(at_cut), 1},
      {LineOf(at_cut) + "L", 0},  // longer: pgrep cannot even be started
      {"(", 0},
      {m + "{1", 0},
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    ASSERT_TRUE(SetEnv("LC_ALL", locale).ok());
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << locale << " pattern=" << c.pattern.substr(0, 60) << " ("
                   << c.pattern.size() << " bytes)");
      const std::set<int> ours = Ours(c.pattern);
      EXPECT_EQ(Pgrep(c.pattern, locale), ours);
      if (std::string(locale) == "C.UTF-8") {
        EXPECT_EQ(c.want, ours.size());
      }
    }
  }
}

// Kernel threads have no command line; pgrep names them "[name]".
TEST_F(PgrepAgreementTest, AKernelThreadIsMatchedByItsBracketedName) {
  ProcessTableResult r = PosixProcessControl().ReadTable();
  ASSERT_TRUE(r.ok()) << r.error();
  // The oldest one (kthreadd where it is visible) stays while the test runs.
  const ProcessEntry* thread = nullptr;
  for (const ProcessEntry& e : r->processes) {
    if (!e.name.empty() && e.command_line == "[" + e.name + "]" &&
        (thread == nullptr || e.pid < thread->pid)) {
      thread = &e;
    }
  }
  if (thread == nullptr) GTEST_SKIP() << "no kernel threads are visible";
  mine_.insert(thread->pid);
  std::string name;
  for (char c : thread->name) {
    if (std::string_view("\\^$.[]|()*+?{}").find(c) != std::string_view::npos) {
      name += '\\';
    }
    name += c;
  }
  const std::string exact = "^\\[" + name + "\\]$";
  EXPECT_EQ(Pgrep(exact, "C.UTF-8"), Ours(exact));
  EXPECT_EQ(1u, Ours(exact).size());
  mine_.clear();  // not ours to end
}

}  // namespace
}  // namespace tovrik::platform
