// The bounds of a request's waits in process (store/request_waits.hpp): the
// database lock and the readers' gate give the store's busy answer after
// their bound, or at once when their room is full; a brief read passes the
// gate while it waits for a row read; the key is read without the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "http/handler_road.hpp"
#include "session_state.hpp"
#include "store/kv.hpp"
#include "store/request_waits.hpp"
#include "store/side_reader.hpp"

using namespace mirel;
using mirel::test::state_with_session;
using namespace std::chrono_literals;

namespace {

const Json kBusy = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};


Response write_one(const std::shared_ptr<AppState>& state) {
  Request req;
  req.method = "POST";
  req.path = req.target = "/x";
  req.headers = {{"token", "tok-1"}};
  return write_route(state, req, no_input, [](DbConn& conn, const Session&) -> Result<Json> {
    if (auto r = conn.exec("INSERT INTO Written VALUES (1)"); !r) return fail(r.error());
    return Json::object();
  });
}

// The bound for the test's length, put back when it ends.
struct WaitBound {
  explicit WaitBound(std::chrono::milliseconds bound) { set_longest_request_wait(bound); }
  ~WaitBound() { set_longest_request_wait(kLongestRequestWait); }
};

std::int64_t rows_written(AppState& state) {
  auto count = state.db.query_int("SELECT count(*) FROM Written");
  return count && *count ? **count : -1;
}

TEST(RequestWaits, WriteBehindAHeldLockGetsTheBusyAnswerAfterItsBound) {
  WaitBound bound(200ms);
  auto state = state_with_session();
  std::unique_lock held(state->db_mutex);
  auto answered = std::async(std::launch::async, [&] { return write_one(state); });
  ASSERT_EQ(answered.wait_for(60s), std::future_status::ready);
  const Response res = answered.get();
  EXPECT_EQ(Json::parse(res.body), kBusy);
  EXPECT_EQ(res.header("Connection"), "close");
  held.unlock();
  EXPECT_EQ(rows_written(*state), 0);
  EXPECT_EQ(Json::parse(write_one(state).body), Json({{"error", nullptr}}));
  EXPECT_EQ(waiting_requests(WaitRoom::Lock), 0u);
}

TEST(RequestWaits, WritesPastTheRoomAreRefusedAtOnceAndTheSeatedOnesGoOn) {
  WaitBound bound(60s);
  auto state = state_with_session();
  std::unique_lock held(state->db_mutex);
  std::atomic<int> busy{0}, written{0};
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < kMostLockWaits + 3; ++i)
    writers.emplace_back([&] {
      const Json answer = Json::parse(write_one(state).body);
      (answer == kBusy ? busy : written).fetch_add(1);
    });
  // The three past the room are answered while the lock is still held.
  for (int i = 0; i < 6000 && busy.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(busy.load(), 3);
  EXPECT_EQ(written.load(), 0);
  EXPECT_EQ(waiting_requests(WaitRoom::Lock), kMostLockWaits);
  held.unlock();
  for (auto& t : writers) t.join();
  EXPECT_EQ(busy.load(), 3);
  EXPECT_EQ(written.load(), static_cast<int>(kMostLockWaits));
  EXPECT_EQ(rows_written(*state), static_cast<std::int64_t>(kMostLockWaits));
}

TEST(RequestWaits, ClosedGateGivesTheBusyAnswerAfterItsBoundOrAtOnceWhenTheRoomIsFull) {
  WaitBound bound(200ms);
  ReaderGate gate;
  {
    ReaderGate::Closed closed(gate);
    ASSERT_TRUE(closed.drain_rows(1s));  // no read in flight: closed to every read
    ASSERT_TRUE(closed.shut_brief(1s));
    auto pass = gate.pass(ReadHold::Brief);
    ASSERT_FALSE(pass);
    EXPECT_TRUE(is_store_busy(pass.error()));
    // Every seat of the duty waits taken: a row read does not wait at all;
    // every seat of the readers' room taken: a brief read does not wait
    // either, but is let through to the live connection (no pass).
    std::vector<WaitSeat> seats;
    for (std::size_t i = 0; i < kMostDutyWaits; ++i) seats.push_back(take_wait_seat(WaitRoom::Duty));
    for (std::size_t i = 0; i < kMostReaderWaits; ++i) seats.push_back(take_wait_seat(WaitRoom::Reader));
    EXPECT_FALSE(take_wait_seat(WaitRoom::Duty));
    set_longest_request_wait(60s);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.pass(ReadHold::Rows));
    auto brief = gate.pass(ReadHold::Brief);
    ASSERT_TRUE(brief);
    EXPECT_FALSE(*brief);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
  }
  EXPECT_TRUE(gate.pass(ReadHold::Brief).value_or(std::nullopt));
  EXPECT_EQ(waiting_requests(WaitRoom::Duty), 0u);
}

TEST(RequestWaits, BriefReadsPassWhileTheGateWaitsForARowRead) {
  WaitBound bound(200ms);
  ReaderGate gate;
  std::optional<ReaderGate::Pass> export_read;
  export_read.emplace(std::move(**gate.pass(ReadHold::Rows)));
  EXPECT_EQ(gate.in_flight(), 1u);
  {
    ReaderGate::Closed closed(gate);
    auto drained = std::async(std::launch::async, [&] { return closed.drain_rows(20s) && closed.shut_brief(1s); });
    // While the drain waits for the export, brief reads pass; a new export
    // waits, here past its bound.
    EXPECT_TRUE(gate.pass(ReadHold::Brief));
    auto next_export = gate.pass(ReadHold::Rows);
    ASSERT_FALSE(next_export);
    EXPECT_TRUE(is_store_busy(next_export.error()));
    export_read.reset();
    EXPECT_TRUE(drained.get());
  }
  // A brief read that outlasts kBriefReadsDrain is taken for a row read:
  // the drain gives up on it.
  std::optional<ReaderGate::Pass> brief_read;
  brief_read.emplace(std::move(**gate.pass(ReadHold::Brief)));
  {
    ReaderGate::Closed closed(gate);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(closed.drain_rows(20s));
    EXPECT_FALSE(closed.shut_brief(kBriefReadsDrain));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  }
  // With a longer bound for the brief reads (the checkpointer's after drains
  // they outlasted), the drain waits for the slow one to end.
  ReaderGate::Closed closed(gate);
  std::thread ends([&] {
    std::this_thread::sleep_for(700ms);
    brief_read.reset();
  });
  EXPECT_TRUE(closed.drain_rows(20s) && closed.shut_brief(15s));
  ends.join();
}

TEST(RequestWaits, ShutGateHearsOfEachBriefReadThatEndsBeforeTheLast) {
  WaitBound bound(200ms);
  ReaderGate gate;
  std::vector<std::optional<ReaderGate::Pass>> reads(3);
  for (auto& read : reads) read.emplace(std::move(**gate.pass(ReadHold::Brief)));
  ReaderGate::Closed closed(gate);
  ASSERT_TRUE(closed.drain_rows(1s));
  std::atomic<int> heard{0};
  std::atomic<int> in_flight_heard{-1};
  auto drained = std::async(std::launch::async, [&] {
    return closed.shut_brief(20s, [&] {
      in_flight_heard = static_cast<int>(gate.in_flight());
      ++heard;
    });
  });
  // Brief reads pass until the gate is shut to them (the one in flight as
  // it shut may be heard as it ends).
  while (gate.pass(ReadHold::Brief)) {
  }
  const int before = heard.load();
  // Each end is heard while others are left, the read in flight counted
  // off; the last one ends the drain unheard.
  for (int ended = 1; ended <= 2; ++ended) {
    reads[static_cast<std::size_t>(ended - 1)].reset();
    for (int i = 0; i < 20000 && heard.load() < before + ended; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(heard.load(), before + ended);
    EXPECT_EQ(in_flight_heard.load(), 3 - ended);
  }
  reads[2].reset();
  EXPECT_TRUE(drained.get());
  EXPECT_EQ(heard.load(), before + 2);
}

TEST(RequestWaits, KeyIsCopiedWithoutTheDatabaseLock) {
  AppState state;
  state.db_key = SecretText("x'00112233'");
  std::unique_lock held(state.db_mutex);
  auto copied = std::async(std::launch::async, [&] { return copy_db_key(state); });
  const bool at_once = copied.wait_for(10s) == std::future_status::ready;
  held.unlock();
  EXPECT_TRUE(at_once) << "copy_db_key waited for the database lock";
  EXPECT_EQ(copied.get(), std::optional<std::string>("x'00112233'"));
}

}  // namespace
