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

  FigureResult<std::string> name = figures.ProcessName();
  ASSERT_TRUE(name.success) << name.error;
  EXPECT_EQ("tovrik_windows_tests", name.value);

  const auto now = std::chrono::system_clock::now();
  FigureResult<ProcessFigures::TimePoint> start = figures.StartTime();
  ASSERT_TRUE(start.success) << start.error;
  EXPECT_LE(start.value, now);
  EXPECT_GT(start.value, now - std::chrono::hours(1));

  FigureResult<MemoryFigures> memory = figures.Memory();
  ASSERT_TRUE(memory.success) << memory.error;
  EXPECT_GT(memory.value.working_set_bytes.value, 0);
  EXPECT_TRUE(memory.value.private_bytes.success);
  EXPECT_GT(memory.value.virtual_bytes.value,
            memory.value.working_set_bytes.value / 2);
  ASSERT_TRUE(memory.value.thread_count.success)
      << memory.value.thread_count.error;
  EXPECT_GE(memory.value.thread_count.value, 1);

  EXPECT_TRUE(figures.OpenDescriptorCount().success);
  FigureResult<std::chrono::milliseconds> uptime = figures.SystemUptime();
  ASSERT_TRUE(uptime.success);
  EXPECT_GT(uptime.value.count(), 0);
  FigureResult<int32_t> processors = figures.AvailableProcessorCount();
  ASSERT_TRUE(processors.success) << processors.error;
  EXPECT_GE(processors.value, 1);
  EXPECT_TRUE(figures.Is64BitProcess());
  EXPECT_TRUE(figures.Is64BitOperatingSystem().value);
}

// Processor time grows with work done, user time within the total.
TEST(ProcessFiguresWin32Test, ProcessorTimesGrowWithWork) {
  ProcessFigures& figures = DefaultProcessFigures();
  FigureResult<ProcessorTimes> before = figures.Times();
  ASSERT_TRUE(before.success) << before.error;
  volatile uint64_t sink = 0;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) sink = sink + 1;
  FigureResult<ProcessorTimes> after = figures.Times();
  ASSERT_TRUE(after.success);
  EXPECT_GT(after.value.total_ms, before.value.total_ms);
  EXPECT_LE(after.value.user_ms, after.value.total_ms);
}

// The heap figure follows what is allocated and freed.
TEST(ProcessFiguresWin32Test, HeapBytesFollowAllocations) {
  ProcessFigures& figures = DefaultProcessFigures();
  FigureResult<int64_t> before = figures.HeapBytesInUse();
  ASSERT_TRUE(before.success) << before.error;
  // Small blocks and one large enough to be mapped on its own.
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(new char[64 * 1024]);
  blocks.push_back(new char[4 * 1024 * 1024]);
  FigureResult<int64_t> during = figures.HeapBytesInUse();
  for (char* b : blocks) delete[] b;
  ASSERT_TRUE(during.success) << during.error;
  EXPECT_GE(during.value - before.value, 64 * 64 * 1024 + 4 * 1024 * 1024);
  FigureResult<int64_t> after = figures.HeapBytesInUse();
  ASSERT_TRUE(after.success);
  EXPECT_LT(after.value, during.value);
}

}  // namespace
}  // namespace tovrik::platform
