// The database lock's turn for a duty (store/app_state.hpp, LockLine): a
// request asking while a duty waits lets the duty have the lock first, even
// a free one, and still gets the busy answer after its bound; an expiring
// turn ends at its moment by itself.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/app_state.hpp"
#include "store/request_waits.hpp"

namespace mirel {
namespace {

using namespace std::chrono_literals;

// The events of a test's threads, in the order they came.
class Events {
 public:
  void add(std::string what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(what));
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

std::shared_ptr<AppState> memory_state() {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
  return state;
}

bool turn_raised(AppState& state) {
  std::lock_guard lock(state.lock_line.mutex);
  return state.lock_line.line.turn_raised();
}

// Waits (a minute at most) until `ready` holds.
template <class Ready>
bool comes(Ready ready) {
  for (int i = 0; i < 6000 && !ready(); ++i) std::this_thread::sleep_for(10ms);
  return ready();
}

TEST(LockTurn, RequestLeavesEvenAFreeLockToTheRaisedTurn) {
  auto state = memory_state();
  Events events;
  std::future<bool> asked;
  {
    RaisedTurn turn(state->lock_line.mutex, state->lock_line.line);
    asked = std::async(std::launch::async, [&] {
      auto db = lock_database_for_request(*state);
      events.add("request");
      return db.has_value();
    });
    ASSERT_TRUE(comes([] { return waiting_requests(WaitRoom::Lock) == 1; }));
    std::this_thread::sleep_for(100ms);  // time to take the free lock, were the turn ignored
    events.add("lowered");
  }
  ASSERT_EQ(asked.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(asked.get());
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"lowered", "request"}));
  EXPECT_EQ(waiting_requests(WaitRoom::Lock), 0u);
}

TEST(LockTurn, DutyWaitingForAHeldLockHasItBeforeTheRequestsAskingAfterIt) {
  auto state = memory_state();
  Events events;
  std::unique_lock held(state->db_mutex);
  auto duty = std::async(std::launch::async, [&] {
    auto db = lock_database_before_requests(*state);
    events.add("duty");
  });
  ASSERT_TRUE(comes([&] { return turn_raised(*state); }));
  constexpr int kRequests = 4;
  std::vector<std::future<bool>> requests;
  for (int i = 0; i < kRequests; ++i)
    requests.push_back(std::async(std::launch::async, [&] {
      auto db = lock_database_for_request(*state);
      events.add("request");
      return db.has_value();
    }));
  ASSERT_TRUE(comes([] { return waiting_requests(WaitRoom::Lock) == kRequests; }));
  held.unlock();
  ASSERT_EQ(duty.wait_for(60s), std::future_status::ready);
  for (auto& r : requests) {
    ASSERT_EQ(r.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(r.get());
  }
  const auto seen = events.seen();
  ASSERT_EQ(seen.size(), 1u + kRequests);
  EXPECT_EQ(seen.front(), "duty");
  EXPECT_FALSE(turn_raised(*state));
}

// An expiring turn (the log's cap) holds the line until its moment with no
// thread to lower it: a request already asleep in the line when it is
// raised wakes at that moment, not at its deadline; lowered before, the line
// goes on at once.
TEST(LockTurn, AnExpiringTurnHoldsTheLineUntilItsMomentWithNobodyLoweringIt) {
  auto state = memory_state();
  LockLine& lock_line = state->lock_line;
  const auto ask = [&] {
    return std::async(std::launch::async, [&] { return lock_database_for_request(*state).has_value(); });
  };
  const auto begun = WaitClock::now();
  std::future<bool> first;
  {
    RaisedTurn turn(lock_line.mutex, lock_line.line);
    first = ask();
    ASSERT_TRUE(comes([] { return waiting_requests(WaitRoom::Lock) == 1; }));
    std::lock_guard in_line(lock_line.mutex);
    lock_line.line.raise_turn_until(WaitClock::now() + 400ms);
  }
  EXPECT_TRUE(turn_raised(*state));
  auto second = ask();
  for (auto* asked : {&first, &second}) {
    ASSERT_EQ(asked->wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(asked->get());
  }
  const auto took = WaitClock::now() - begun;
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 10s) << "the waiters slept past the turn's moment";
  EXPECT_FALSE(turn_raised(*state));

  {
    std::lock_guard in_line(lock_line.mutex);
    lock_line.line.raise_turn_until(WaitClock::now() + 60s);
  }
  auto third = ask();
  ASSERT_TRUE(comes([] { return waiting_requests(WaitRoom::Lock) == 1; }));
  {
    std::lock_guard in_line(lock_line.mutex);
    lock_line.line.lower_expiring_turn();
  }
  ASSERT_EQ(third.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(third.get());
  EXPECT_EQ(waiting_requests(WaitRoom::Lock), 0u);
}

#ifdef MIREL_TEST_HOOKS
TEST(LockTurn, RequestBehindATurnNeverLoweredGetsTheBusyAnswerAfterItsBound) {
  set_longest_request_wait(200ms);
  auto state = memory_state();
  {
    RaisedTurn turn(state->lock_line.mutex, state->lock_line.line);
    auto db = lock_database_for_request(*state);
    ASSERT_FALSE(db);
    EXPECT_TRUE(is_store_busy(db.error()));
    EXPECT_EQ(waiting_requests(WaitRoom::Lock), 0u);
    // The lock stayed free all along: the request did not take it.
    std::unique_lock free(state->db_mutex, std::try_to_lock);
    EXPECT_TRUE(free.owns_lock());
  }
  set_longest_request_wait(kLongestRequestWait);
  EXPECT_TRUE(lock_database_for_request(*state));
}
#endif

}  // namespace
}  // namespace mirel
