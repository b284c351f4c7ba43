// Threads that run and wait, doing nothing, until the object goes away: for
// tests that count the threads of their own process. The constructor returns
// once every thread has started.

#ifndef TOVRIK_TESTS_TESTING_PARKED_THREADS_H_
#define TOVRIK_TESTS_TESTING_PARKED_THREADS_H_

#include <latch>
#include <thread>
#include <vector>

namespace tovrik::test {

class ParkedThreads {
 public:
  explicit ParkedThreads(int count) : started_(count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        started_.count_down();
        release_.wait();
      });
    }
    started_.wait();
  }
  ~ParkedThreads() { release_.count_down(); }  // threads_ join after this
  ParkedThreads(const ParkedThreads&) = delete;
  ParkedThreads& operator=(const ParkedThreads&) = delete;

 private:
  std::latch started_;
  std::latch release_{1};
  std::vector<std::jthread> threads_;  // last member: joined first
};

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_PARKED_THREADS_H_
