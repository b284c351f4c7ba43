// The handler pool: it grows for a burst of blocking tasks, gives its spare
// threads back after the idle period down to its floor, and keeps running
// what is posted afterwards.

#include "server/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>

namespace tovrik::server {
namespace {

using std::chrono::milliseconds;

// Threads of this process as the system counts them; -1 where it cannot.
int SystemThreadCount() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/task", ec);
  if (ec) return -1;
  int n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// Polls `done` for at most `limit`.
template <typename Predicate>
bool WaitFor(Predicate done, milliseconds limit = milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(WorkerPoolTest, SpareThreadsEndAfterTheIdlePeriodAndLaterWorkStillRuns) {
  // Given a burst of tasks that all block at once, the pool holds one thread
  // per task; once they end and the idle period passes, only the floor is left.
  constexpr int kBurst = 24;
  WorkerPool pool(
      {.max_threads = 64, .min_threads = 2, .idle_timeout = milliseconds(100)});
  std::latch started(kBurst);
  std::latch release(1);
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_TRUE(pool.Post([&] {
      started.count_down();
      release.wait();
    }));
  }
  started.wait();
  EXPECT_EQ(size_t{kBurst}, pool.thread_count());
  // Counted with the burst running, so that helper threads of the runtime
  // (a sanitizer's, say) are in both counts.
  const int during = SystemThreadCount();
  release.count_down();

  EXPECT_TRUE(WaitFor([&] { return pool.thread_count() == 2; }))
      << pool.thread_count() << " threads left";
  if (during >= 0) {
    EXPECT_TRUE(WaitFor([&] {
      return SystemThreadCount() == during - (kBurst - 2);
    })) << SystemThreadCount()
        << " threads in the process, " << during << " in the burst";
  }
  std::this_thread::sleep_for(milliseconds(400));  // several idle periods
  EXPECT_EQ(2u, pool.thread_count()) << "the floor must stay";

  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.Post([&] { ++ran; }));
  EXPECT_TRUE(WaitFor([&] { return ran == 10; })) << ran << " of 10 ran";
}

TEST(WorkerPoolTest, WorkPostedWhileThreadsRetireIsNeverLost) {
  // Given an idle period so short that threads keep ending, tasks posted in
  // a trickle still all run, on however many threads remain.
  WorkerPool pool(
      {.max_threads = 8, .min_threads = 0, .idle_timeout = milliseconds(1)});
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool.Post([&] { ++ran; }));
    if (i % 10 == 0) std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_TRUE(WaitFor([&] { return ran == 200; })) << ran << " of 200 ran";
  EXPECT_TRUE(WaitFor([&] { return pool.thread_count() == 0; }));
}

}  // namespace
}  // namespace tovrik::server
