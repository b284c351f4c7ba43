/*
 * Runs posted tasks on threads that share one queue under mu_. Work takes tasks in posting order,
 * and the destructor lets the workers empty the queue before they end.
 */
#include "server/worker_pool.h"

namespace tovrik::server {

WorkerPool::~WorkerPool() {
  // Joined outside the lock, since a worker needs mu_ to finish.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  work_cv_.notify_all();
  for (std::thread& t : threads) t.join();
}

void WorkerPool::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back(std::move(task));
  // A woken thread counts as idle until it runs again, hence the comparison: with one idle thread,
  // a second quick Post sees 1 < 2 and starts another.
  if (idle_ >= queue_.size() || threads_.size() >= max_threads_) {
    work_cv_.notify_one();
    return;
  }
  threads_.emplace_back([this] { Work(); });
}

size_t WorkerPool::thread_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size();
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left to run
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace tovrik::server
