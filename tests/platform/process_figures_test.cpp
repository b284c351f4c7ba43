// The /proc parsers on sample texts, and the real figures of this test
// process against what the test knows of itself.

#include "platform/process_figures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "testing/child_process.h"
#include "testing/parked_threads.h"

namespace tovrik::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Parser tests feed fixed /proc-style text to StatusNumber, StatusBytes, StatStartTicks and
// BootTimeSeconds, where text that does not hold the wanted value must give std::nullopt. The
// later tests ask DefaultProcessFigures() for live values and unwrap each FigureResult through
// Value, which records a failure together with its error text. Live figures differ from run to
// run, so they are mostly checked by bounds, by the change an action causes, or against one
// another.
constexpr std::string_view kStatus =
    "Name:\ttovrik\n"
    "State:\tS (sleeping)\n"
    "VmSize:\t  123456 kB\n"
    "VmRSS:\t    2048 kB\n"
    "RssAnon:\t     1024 kB\n"
    "VmSwap:\t       0 kB\n"
    "Threads:\t7\n"
    "Huge:\t99999999999999999999 kB";  // last line, no line end

TEST(ProcessFiguresParseTest, StatusLinesByExactKey) {
  struct Case {
    std::string_view key;
    std::optional<int64_t> number;
    std::optional<int64_t> bytes;
  };
  // The kB unit decides whether bytes exist: VmRSS gives 2048 and 2048 * 1024 = 2097152 bytes,
  // while Threads has a number but no bytes. "RSS" is the tail of VmRSS, so a plain text search
  // would wrongly find it. Huge must come back absent, not wrapped or clamped.
  const Case kCases[] = {
      {"VmRSS", 2048, 2048 * 1024},
      {"VmSize", 123456, int64_t{123456} * 1024},
      {"VmSwap", 0, 0},
      {"Threads", 7, std::nullopt},        // not a kB line
      {"Vm", std::nullopt, std::nullopt},  // a prefix is no key
      {"RSS", std::nullopt, std::nullopt},
      {"Name", std::nullopt, std::nullopt},  // not a number
      {"Missing", std::nullopt, std::nullopt},
      {"Huge", std::nullopt, std::nullopt},  // beyond 64 bits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.number, StatusNumber(kStatus, c.key));
    EXPECT_EQ(c.bytes, StatusBytes(kStatus, c.key));
  }
  // The value may end with the text, without a line end.
  EXPECT_EQ(7, StatusNumber("Threads:\t7", "Threads"));
  EXPECT_EQ(std::nullopt, StatusNumber("", "Threads"));
  // Letters directly after the digits spoil the whole value; it is not read as 7.
  EXPECT_EQ(std::nullopt, StatusNumber("Threads:\t7x\n", "Threads"));
}

TEST(ProcessFiguresParseTest, StartTicksAreCountedFromTheLastParenthesis) {
  // Fields 3 to 21, then the start time (22nd) and two more.
  const std::string kTail =
      " S 1 1234 1234 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 7 0 98765 123456 "
      "789\n";
  struct Case {
    std::string stat;
    std::optional<uint64_t> want;
  };
  // Counting from the first ")" would go wrong in the second case: "b) 1 2 3 c)" adds five words,
  // so the 22nd field would land on the real 17th, which is 0 instead of 98765. The last case has
  // enough fields, but the 22nd is not a number.
  const Case kCases[] = {
      {"1234 (tovrik)" + kTail, 98765},
      {"1234 (a) b) 1 2 3 c)" + kTail, 98765},  // a name with ") " inside
      {"1234 (x y z)" + kTail, 98765},
      {"1234 tovrik" + kTail, std::nullopt},     // no name field
      {"1234 (tovrik) S 1 1234", std::nullopt},  // cut short
      {"1234 (tovrik) S 1 1234 1234 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 7 0 "
       "abc 1",
       std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stat);
    EXPECT_EQ(c.want, StatStartTicks(c.stat));
  }
}

TEST(ProcessFiguresParseTest, StartTimeIsBootPlusTicks) {
  const Clock::time_point boot{std::chrono::seconds(1700000000) + 123456789ns};
  EXPECT_EQ(boot, StartTimeFrom(boot, 0, 100));
  EXPECT_EQ(boot + 2500ms, StartTimeFrom(boot, 250, 100));
  // A tick rate that does not divide a second keeps the nanoseconds.
  EXPECT_EQ(boot + 1s + 333333333ns, StartTimeFrom(boot, 4, 3));
}

TEST(ProcessFiguresParseTest, MachineNamesAndMilliseconds) {
  // s390x and alpha have no "64" in their names, so looking for those digits is not enough.
  for (std::string_view machine :
       {"x86_64", "aarch64", "ppc64le", "riscv64", "s390x", "alpha"}) {
    SCOPED_TRACE(machine);
    EXPECT_TRUE(IsMachine64Bit(machine));
  }
  // s390 is the start of s390x, so names have to be told apart to their last letter.
  for (std::string_view machine : {"i686", "armv7l", "s390", "mips", ""}) {
    SCOPED_TRACE(machine);
    EXPECT_FALSE(IsMachine64Bit(machine));
  }
  // The arguments are seconds and microseconds: 1 * 1000 + 500 / 1000 = 1000.5.
  EXPECT_DOUBLE_EQ(1000.5, MillisecondsOf(1, 500));
  EXPECT_DOUBLE_EQ(0.001, MillisecondsOf(0, 1));
  EXPECT_DOUBLE_EQ(0, MillisecondsOf(0, 0));
}

template <typename T>
T Value(Result<T> r) {
  EXPECT_TRUE(r.ok()) << r.error();
  if (!r.ok()) throw std::runtime_error(r.error());  // ends the test
  return std::move(r).value();
}

TEST(ProcessFiguresTest, OwnProcessFiguresMatchWhatTheTestKnows) {
  ProcessFigures& os = DefaultProcessFigures();
  EXPECT_EQ(getpid(), os.ProcessId());
  // This ties the test to the name of its binary; renaming the test program means changing this
  // text.
  EXPECT_EQ("tovrik_tests", Value(os.ProcessName()));
  const Clock::time_point start = Value(os.StartTime());
  EXPECT_LE(start, Clock::now());
  EXPECT_GT(start, Clock::now() - 10min);

  // The parked threads live until the lambda returns, so Memory() is read while they exist. With
  // the calling thread that makes at least 4.
  const MemoryFigures memory = [&os] {
    test::ParkedThreads three_more(3);
    return Value(os.Memory());
  }();
  const int64_t working_set = Value(memory.working_set_bytes);
  EXPECT_GE(Value(memory.thread_count), 4);
  EXPECT_GT(working_set, 0);
  EXPECT_GT(Value(memory.private_bytes), 0);
  EXPECT_GE(Value(memory.virtual_bytes), working_set);
  EXPECT_EQ(0, working_set % 1024);
}

// A child forked at a known time reports a start between the time taken
// just before the fork and its own first reading of the clock, to within
// one clock tick (the start is counted in whole ticks since boot).
TEST(ProcessFiguresTest, StartTimeOfAFreshChildIsExactToATick) {
  const auto tick = std::chrono::nanoseconds(1s) / sysconf(_SC_CLK_TCK);
  constexpr auto kClockReads = 1ms;  // boot instant and clock adjustments
  const Clock::time_point before = Clock::now();
  const test::ChildResult child = test::RunInChild([] {
    const Result<Clock::time_point> start = DefaultProcessFigures().StartTime();
    const Clock::time_point now = Clock::now();
    if (!start.ok()) return start.error();
    return std::to_string(start->time_since_epoch().count()) + " " +
           std::to_string(now.time_since_epoch().count());
  });
  ASSERT_EQ(0, child.exit_code);
  std::istringstream read(child.output);
  Clock::rep start = 0;
  Clock::rep now = 0;
  ASSERT_TRUE(read >> start >> now) << child.output;
  const Clock::time_point started{Clock::duration(start)};
  EXPECT_GE(started, before - tick - kClockReads)
      << "early by " << (before - started).count() << " ns";
  EXPECT_LE(started, Clock::time_point(Clock::duration(now)) + kClockReads);
}

TEST(ProcessFiguresTest, DescriptorCountFollowsOpenAndClose) {
  ProcessFigures& os = DefaultProcessFigures();
  // The starting count includes whatever the test program already holds open, so the checks below
  // compare against it and not against a fixed number.
  const int32_t before = Value(os.OpenDescriptorCount());
  EXPECT_GE(before, 3);  // standard input, output and error at least
  int fds[3];
  for (int& fd : fds) fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(before + 3, Value(os.OpenDescriptorCount()));
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(before, Value(os.OpenDescriptorCount()));
}

TEST(ProcessFiguresTest, TimesUptimeProcessorsAndWordSize) {
  ProcessFigures& os = DefaultProcessFigures();
  // Burn a little user time so that it is visibly above zero.
  volatile uint64_t sink = 0;
  const auto until = std::chrono::steady_clock::now() + 30ms;
  while (std::chrono::steady_clock::now() < until) sink = sink + 1;
  const ProcessorTimes times = Value(os.Times());
  EXPECT_GT(times.user_ms, 0);
  EXPECT_GE(times.total_ms, times.user_ms);

  // The system has been up at least as long as this process, give or take
  // the start's tick and the uptime's millisecond.
  const auto age = Clock::now() - Value(os.StartTime());
  const auto tick = std::chrono::nanoseconds(1s) / sysconf(_SC_CLK_TCK);
  EXPECT_GE(Value(os.SystemUptime()) + tick + 2ms, age);

  const int32_t cpus = Value(os.AvailableProcessorCount());
  EXPECT_GE(cpus, 1);
  EXPECT_LE(cpus, sysconf(_SC_NPROCESSORS_CONF));
  EXPECT_EQ(sizeof(void*) == 8, os.Is64BitProcess());
  if (os.Is64BitProcess()) {
    EXPECT_TRUE(Value(os.Is64BitOperatingSystem()));
  }
}

TEST(ProcessFiguresTest, HeapBytesInUseCountBlocksHeld) {
  ProcessFigures& os = DefaultProcessFigures();
  constexpr size_t kBlock = 32 << 20;
  const int64_t before = Value(os.HeapBytesInUse());
  std::vector<char> block(kBlock, 1);
  // Tells the compiler that the block's memory is used here, so that it cannot drop the
  // allocation.
  asm volatile("" : : "g"(block.data()) : "memory");
  const int64_t held = Value(os.HeapBytesInUse());
  EXPECT_GE(held, before + static_cast<int64_t>(kBlock));
  // Assigning an empty vector gives the storage back; clear() would keep the capacity and the heap
  // figure with it.
  block = std::vector<char>();
  EXPECT_LT(Value(os.HeapBytesInUse()), held);
}

}  // namespace
}  // namespace tovrik::platform
