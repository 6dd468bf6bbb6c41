#pragma once
// The worker threads that serve whole requests (http/front_door.hpp hands
// them over): a queue in arrival order and a fixed number of threads. A new
// task wakes the worker that went idle last: its stack and caches are still
// warm and its core most likely awake, where a condition variable wakes the
// one that has slept longest. A worker gone idle first looks for its wake
// for kSpinFor before it sleeps: a kept connection's next request mostly
// comes within that, and a worker still running takes it without the
// wake-up of a sleeping thread, paid on top of the event loop's own
// (docs/PERFORMANCE.md, "The front door").
#include <atomic>
#include <chrono>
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
    if (woken) wake(*woken);
  }
  // Runs the queued tasks, then ends every thread.
  void join() {
    std::vector<Idle*> sleeping;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      sleeping.swap(idle_);
    }
    for (Idle* idle : sleeping) wake(*idle);
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  static constexpr auto kSpinFor = std::chrono::microseconds(100);

  struct Idle {
    std::atomic<bool> woken{false};  // set before wake is released
    std::binary_semaphore wake{0};
  };

  static void wake(Idle& idle) {
    idle.woken.store(true, std::memory_order_release);
    idle.wake.release();
  }

  // Until woken (then the semaphore's release comes at once) or kSpinFor.
  static void spin_for_wake(const Idle& me) {
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        if (me.woken.load(std::memory_order_acquire)) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (std::chrono::steady_clock::now() >= until) return;
    }
  }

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
      me.woken.store(false, std::memory_order_relaxed);
      idle_.push_back(&me);  // taken off by the post or join that wakes it
      lock.unlock();
      spin_for_wake(me);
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
