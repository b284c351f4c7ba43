#include "server/worker_pool.h"

namespace tovrik::server {

WorkerPool::~WorkerPool() {
  std::list<std::thread> threads;
  std::thread retired;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
    retired = std::move(retired_);
  }
  work_cv_.notify_all();
  for (std::thread& t : threads) t.join();
  if (retired.joinable()) retired.join();
}

bool WorkerPool::Post(std::function<void()> task) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  try {
    queue_.push_back(std::move(task));
  } catch (...) {
    return false;
  }
  if (idle_ >= queue_.size() || threads_.size() >= options_.max_threads) {
    work_cv_.notify_one();
    return true;
  }
  try {
    Thread it = threads_.emplace(threads_.end());
    try {
      // Work locks mu_ first, so it finds its handle in place.
      *it = std::thread([this, it] { Work(it); });
    } catch (...) {
      threads_.erase(it);
      throw;
    }
  } catch (...) {
    // Out of threads: a running thread takes the task when it is free.
    if (!threads_.empty()) return true;
    queue_.pop_back();
    return false;
  }
  return true;
}

size_t WorkerPool::thread_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size();
}

void WorkerPool::Work(Thread self) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    const bool woken = work_cv_.wait_for(lock, options_.idle_timeout, [this] {
      return stopping_ || !queue_.empty();
    });
    --idle_;
    if (!woken) {
      if (threads_.size() > options_.min_threads) return Retire(self, lock);
      continue;
    }
    if (queue_.empty()) return;  // stopping, nothing left to run
    {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task's error ends the task, not the thread.
      }
    }  // the task's captures are released before the lock is taken again
    lock.lock();
  }
}

void WorkerPool::Retire(Thread self, std::unique_lock<std::mutex>& lock) {
  std::thread previous = std::move(retired_);
  retired_ = std::move(*self);
  threads_.erase(self);
  lock.unlock();
  if (previous.joinable()) previous.join();
}

}  // namespace tovrik::server
