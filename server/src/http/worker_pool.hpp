#pragma once
// The worker threads that serve whole requests (http/front_door.hpp hands
// them over): a queue in arrival order and a fixed number of threads. A new
// task wakes the worker that went idle last: its stack and caches are still
// warm and its core most likely awake, where a condition variable wakes the
// one that has slept longest.
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace mirel {

class WorkerPool {
 public:
  explicit WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~WorkerPool() { join(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; it runs on the next free worker.
  void post(std::function<void()> task) {
    Idle* woken = nullptr;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      if (!idle_.empty()) {
        woken = idle_.back();
        idle_.pop_back();
      }
    }
    if (woken) woken->wake.release();
  }
  // Runs the queued tasks, then ends every thread.
  void join() {
    std::vector<Idle*> sleeping;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      sleeping.swap(idle_);
    }
    for (Idle* idle : sleeping) idle->wake.release();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  struct Idle {
    std::binary_semaphore wake{0};
  };

  void work() {
    Idle me;
    for (;;) {
      std::unique_lock lock(mutex_);
      if (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        continue;
      }
      if (stopping_) return;
      idle_.push_back(&me);  // taken off by the post or join that wakes it
      lock.unlock();
      me.wake.acquire();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  std::vector<Idle*> idle_;                  // guarded by mutex_; the last one went idle last
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::thread> threads_;         // the constructor and join() only
};

}  // namespace mirel
