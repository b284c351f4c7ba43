#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "platform/process_figures.h"

namespace tovrik::platform {
namespace {

// Each figure comes from the Win32 process functions and is within what
// this test process can be; Wine reports 0 for the handle count and the
// private bytes, so those are only required to be read.
TEST(ProcessFiguresWin32Test, ReadsThisProcess) {
  ProcessFigures& figures = DefaultProcessFigures();
  EXPECT_EQ(static_cast<int32_t>(GetCurrentProcessId()), figures.ProcessId());

  Result<std::string> name = figures.ProcessName();
  ASSERT_TRUE(name.ok()) << name.error();
  EXPECT_EQ("tovrik_windows_tests", *name);

  const auto now = std::chrono::system_clock::now();
  Result<ProcessFigures::TimePoint> start = figures.StartTime();
  ASSERT_TRUE(start.ok()) << start.error();
  EXPECT_LE(*start, now);
  EXPECT_GT(*start, now - std::chrono::hours(1));

  Result<MemoryFigures> memory = figures.Memory();
  ASSERT_TRUE(memory.ok()) << memory.error();
  ASSERT_TRUE(memory->working_set_bytes.ok());
  ASSERT_TRUE(memory->virtual_bytes.ok());
  EXPECT_GT(*memory->working_set_bytes, 0);
  EXPECT_TRUE(memory->private_bytes.ok());
  EXPECT_GT(*memory->virtual_bytes, *memory->working_set_bytes / 2);
  ASSERT_TRUE(memory->thread_count.ok()) << memory->thread_count.error();
  EXPECT_GE(*memory->thread_count, 1);

  EXPECT_TRUE(figures.OpenDescriptorCount().ok());
  Result<std::chrono::milliseconds> uptime = figures.SystemUptime();
  ASSERT_TRUE(uptime.ok());
  EXPECT_GT(uptime->count(), 0);
  Result<int32_t> processors = figures.AvailableProcessorCount();
  ASSERT_TRUE(processors.ok()) << processors.error();
  EXPECT_GE(*processors, 1);
  EXPECT_TRUE(figures.Is64BitProcess());
  Result<bool> os_64 = figures.Is64BitOperatingSystem();
  ASSERT_TRUE(os_64.ok()) << os_64.error();
  EXPECT_TRUE(*os_64);
}

// Processor time grows with work done, user time within the total.
TEST(ProcessFiguresWin32Test, ProcessorTimesGrowWithWork) {
  ProcessFigures& figures = DefaultProcessFigures();
  Result<ProcessorTimes> before = figures.Times();
  ASSERT_TRUE(before.ok()) << before.error();
  volatile uint64_t sink = 0;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) sink = sink + 1;
  Result<ProcessorTimes> after = figures.Times();
  ASSERT_TRUE(after.ok());
  EXPECT_GT(after->total_ms, before->total_ms);
  EXPECT_LE(after->user_ms, after->total_ms);
}

// The heap figure follows what is allocated and freed.
TEST(ProcessFiguresWin32Test, HeapBytesFollowAllocations) {
  ProcessFigures& figures = DefaultProcessFigures();
  Result<int64_t> before = figures.HeapBytesInUse();
  ASSERT_TRUE(before.ok()) << before.error();
  // Small blocks and one large enough to be mapped on its own.
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(new char[64 * 1024]);
  blocks.push_back(new char[4 * 1024 * 1024]);
  Result<int64_t> during = figures.HeapBytesInUse();
  for (char* b : blocks) delete[] b;
  ASSERT_TRUE(during.ok()) << during.error();
  EXPECT_GE(*during - *before, 64 * 64 * 1024 + 4 * 1024 * 1024);
  Result<int64_t> after = figures.HeapBytesInUse();
  ASSERT_TRUE(after.ok());
  EXPECT_LT(*after, *during);
}

}  // namespace
}  // namespace tovrik::platform
