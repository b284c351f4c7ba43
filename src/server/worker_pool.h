// The worker pool on which request handlers run. It starts threads as work
// arrives and no thread is free, up to a cap that equals the server's
// connection cap, so a handler that blocks for minutes (a start that
// downloads) never keeps another request waiting for a thread. A thread
// beyond the floor that has found no work for the idle period ends, so a
// burst of blocking requests does not leave hundreds of threads behind.
// Nothing here throws: Post reports a task it cannot run. Thread-safe; the
// destructor waits for every task that runs.

#ifndef TOVRIK_SERVER_WORKER_POOL_H_
#define TOVRIK_SERVER_WORKER_POOL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace tovrik::server {

struct WorkerPoolOptions {
  size_t max_threads = 512;
  size_t min_threads = 4;  // idle threads up to this many never end
  std::chrono::milliseconds idle_timeout{30000};  // before a spare thread ends
};

class WorkerPool {
 public:
  explicit WorkerPool(WorkerPoolOptions options) : options_(options) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a free thread, or a new one while under the cap, or else
  // as soon as a thread is free. False, with `task` dropped, only when no
  // thread exists and none can be started (or memory ran out).
  [[nodiscard]] bool Post(std::function<void()> task) noexcept;

  // Threads that run now, busy or idle.
  size_t thread_count() const;

 private:
  using Thread = std::list<std::thread>::iterator;
  void Work(Thread self);
  // Leaves the pool: hands its own handle on to be joined by the next
  // thread that leaves (or the destructor) and joins the one before.
  void Retire(Thread self, std::unique_lock<std::mutex>& lock);

  const WorkerPoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable work_cv_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  std::list<std::thread> threads_;           // guarded by mu_
  std::thread retired_;                      // guarded by mu_; ended or ending
  size_t idle_ = 0;                          // guarded by mu_
  bool stopping_ = false;                    // guarded by mu_
};

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_WORKER_POOL_H_
