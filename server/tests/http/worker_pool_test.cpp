// The worker pool (http/worker_pool.hpp): every task posted runs exactly
// once, however posts from several threads fall around a worker's spin
// before it sleeps, and join() runs what was queued before the threads end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "http/worker_pool.hpp"

using namespace mirel;

namespace {

// Posts from three threads in bursts, with pauses below, around and past a
// worker's spin (100 us) before it sleeps, so that each post finds workers
// running, spinning or asleep.
TEST(WorkerPool, EveryTaskFromSeveralThreadsRunsOnce) {
  constexpr int kPosters = 3;
  constexpr int kBursts = 400;
  constexpr int kBurst = 50;
  constexpr int kTasks = kPosters * kBursts * kBurst;
  const std::chrono::microseconds pauses[] = {std::chrono::microseconds(0), std::chrono::microseconds(60),
                                              std::chrono::microseconds(100), std::chrono::microseconds(140),
                                              std::chrono::microseconds(1000)};
  auto runs = std::make_unique<std::atomic<int>[]>(kTasks);
  {
    WorkerPool pool(8);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
      posters.emplace_back([&, p] {
        for (int b = 0; b < kBursts; ++b) {
          for (int i = 0; i < kBurst; ++i) {
            const int task = (p * kBursts + b) * kBurst + i;
            pool.post([&runs, task] { runs[task].fetch_add(1, std::memory_order_relaxed); });
          }
          std::this_thread::sleep_for(pauses[(b + p) % std::size(pauses)]);
        }
      });
    for (auto& t : posters) t.join();
  }  // the pool's end joins: every task queued has run
  int missed = 0, doubled = 0;
  for (int task = 0; task < kTasks; ++task) {
    missed += runs[task] == 0;
    doubled += runs[task] > 1;
  }
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(doubled, 0);
}

// join() runs every task queued before it, and those its tasks post while
// it drains, then ends the threads; tasks wait behind busy workers meanwhile.
TEST(WorkerPool, JoinRunsWhatWasQueuedThenEndsTheThreads) {
  WorkerPool pool(2);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  for (int i = 0; i < 2; ++i)  // both workers busy until released
    pool.post([&] {
      while (!release) std::this_thread::yield();
      ++ran;
    });
  for (int i = 0; i < 1000; ++i)
    pool.post([&] {
      if (++ran == 500) pool.post([&] { ++ran; });  // posted while join drains
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran, 0);  // queued behind the busy workers
  std::thread joiner([&] { pool.join(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  joiner.join();
  EXPECT_EQ(ran, 1003);
}

}  // namespace
