#include "store/commit_hold.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mirel {
namespace {

std::atomic<bool> held{false};
std::atomic<std::chrono::milliseconds::rep> held_most{0};
std::mutex hold_mutex;
std::condition_variable hold_ended;

}  // namespace

void hold_commits(std::chrono::milliseconds most) {
  std::lock_guard lock(hold_mutex);
  held_most.store(most.count());
  held.store(true);
}

void release_commits() {
  {
    std::lock_guard lock(hold_mutex);
    held.store(false);
  }
  hold_ended.notify_all();
}

void wait_while_commits_held() {
  if (!held.load()) return;
  std::unique_lock lock(hold_mutex);
  hold_ended.wait_for(lock, std::chrono::milliseconds(held_most.load()), [] { return !held.load(); });
}

}  // namespace mirel
