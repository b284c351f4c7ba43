// The worker pool on which request handlers run. It starts threads as work
// arrives and no thread is free, up to a cap that equals the server's
// connection cap, so a handler that blocks for minutes (a start that
// downloads) never keeps another request waiting for a thread. Threads stay
// once started (idle ones wait on a condition variable). Thread-safe; the
// destructor waits for every task that runs.

#ifndef TOVRIK_SERVER_WORKER_POOL_H_
#define TOVRIK_SERVER_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrik::server {

class WorkerPool {
 public:
  explicit WorkerPool(size_t max_threads) : max_threads_(max_threads) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a free thread, or a new one while under the cap, or else
  // as soon as a thread is free.
  void Post(std::function<void()> task);

  // Threads started so far.
  size_t thread_count() const;

 private:
  void Work();

  const size_t max_threads_;
  mutable std::mutex mu_;
  std::condition_variable work_cv_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  std::vector<std::thread> threads_;         // guarded by mu_
  size_t idle_ = 0;                          // guarded by mu_
  bool stopping_ = false;                    // guarded by mu_
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_WORKER_POOL_H_
