// Reads shared by concurrent views: a caller never gets a read that began
// before it asked, callers that asked during one read share the next, and
// nothing outlives the callers of a read.

#include "supervision/shared_table_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tovrik {
namespace {

using Table = SharedTableRead::Table;

// Bounds every wait of these tests, so that a fault fails them instead of
// hanging them.
constexpr auto kPatience = std::chrono::seconds(10);

// A reader whose reads each wait until the test lets them end. Read n
// returns a table holding one process with pid n, or throws when the test
// has said so.
class HeldReader {
 public:
  platform::ProcessTableResult Read() {
    std::unique_lock<std::mutex> lock(mu_);
    const int n = ++started_;
    cv_.notify_all();
    cv_.wait_for(lock, kPatience, [&] { return released_ >= n; });
    if (n == failing_) throw std::runtime_error("read " + std::to_string(n));
    platform::ProcessTable r;
    r.processes = {{n, "read " + std::to_string(n), {}}};
    return r;
  }
  // Whether read n has begun in time.
  [[nodiscard]] bool WaitStarted(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return started_ >= n; });
  }
  void Release(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = n;
    cv_.notify_all();
  }
  void FailRead(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    failing_ = n;
  }
  int started() {
    std::lock_guard<std::mutex> lock(mu_);
    return started_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int started_ = 0;   // guarded by mu_
  int released_ = 0;  // guarded by mu_
  int failing_ = 0;   // guarded by mu_
};

class SharedTableReadTest : public ::testing::Test {
 protected:
  std::future<Table> ReadAsync() {
    return std::async(std::launch::async, [this] { return shared_.Read(); });
  }
  // Starts read 1 for first_, then second_ and third_ while it runs; false
  // when they do not get there in time.
  [[nodiscard]] bool OneReadsTwoWait() {
    first_ = ReadAsync();
    if (!reader_.WaitStarted(1)) return false;
    second_ = ReadAsync();
    third_ = ReadAsync();
    return WaitForWaiting(2);
  }
  // Whether `n` callers wait in time.
  [[nodiscard]] bool WaitForWaiting(size_t n) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (shared_.waiting() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static int ReadNumber(const Table& t) {
    return t->ok() ? t->value().processes.at(0).pid : -1;
  }

  HeldReader reader_;
  SharedTableRead shared_{[this] { return reader_.Read(); }};
  std::future<Table> first_, second_, third_;  // end before shared_
};

// Given a read in progress, callers arriving during it wait for it to end and
// share the one read after it; a caller after them reads anew.
TEST_F(SharedTableReadTest, CallersGetOnlyAReadThatBeganAfterThem) {
  ASSERT_TRUE(OneReadsTwoWait());
  reader_.Release(1);
  EXPECT_EQ(1, ReadNumber(first_.get()));
  EXPECT_TRUE(reader_.WaitStarted(2));
  reader_.Release(2);
  const Table a = second_.get();
  const Table b = third_.get();
  EXPECT_EQ(2, ReadNumber(a));
  EXPECT_EQ(a.get(), b.get());  // one read for both
  EXPECT_EQ(2, reader_.started());

  reader_.Release(3);
  EXPECT_EQ(3, ReadNumber(shared_.Read()));
}

// Given a reader that throws, its caller and every caller waiting for the
// same read get a failed table with the error's text, and later reads work.
TEST_F(SharedTableReadTest, AThrowingReaderFailsEveryCallerOfItsRead) {
  reader_.FailRead(2);
  ASSERT_TRUE(OneReadsTwoWait());
  reader_.Release(2);
  EXPECT_EQ(1, ReadNumber(first_.get()));
  for (std::future<Table>* f : {&second_, &third_}) {
    const Table t = f->get();
    EXPECT_FALSE(t->ok());
    EXPECT_EQ("read 2", t->error());
  }
  reader_.Release(3);
  EXPECT_EQ(3, ReadNumber(shared_.Read()));
}

// Given many callers at once, each gets a table whose read began after it
// asked, and the reads are shared among them.
TEST(SharedTableReadStressTest, EveryTableWasReadAfterItsCallerAsked) {
  std::atomic<int> begun{0};
  SharedTableRead shared([&] {
    platform::ProcessTable r;
    r.processes = {{++begun, "", {}}};  // pid: the read's number
    // Long enough for others to ask meanwhile; Windows sleeps whole
    // milliseconds and takes shorter pauses as none.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r;
  });
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  std::atomic<int> too_early{0};
  {
    std::vector<std::jthread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&] {
        for (int i = 0; i < kCalls; ++i) {
          const int begun_before = begun.load();
          if (shared.Read()->value().processes.at(0).pid <= begun_before) {
            ++too_early;
          }
        }
      });
    }
  }
  EXPECT_EQ(0, too_early.load());
  EXPECT_LT(begun.load(), kThreads * kCalls);
}

}  // namespace
}  // namespace tovrik
