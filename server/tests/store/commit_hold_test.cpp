// The checkpointer's hold on commits is one point every commit of the live
// connection passes, whatever opened the transaction, and it is the store's
// own: a second store in the same process commits meanwhile.
#include "store/commit_hold.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "state_fixture.hpp"
#include "store/write_steps.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

class CommitHoldTest : public StateTest {
 protected:
  void SetUp() override {
    open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
    state->commit_hold.install(state->db);
  }
  // Whether `commit` ended only after the hold was released (it is released
  // `release_after` the commit began). A commit that must not wait is given
  // seconds: on a loaded machine one sync of the disk can outlast 150 ms.
  bool waited_for_release(const std::function<void(DbConn&)>& commit,
                          std::chrono::milliseconds release_after = 150ms) {
    state->commit_hold.hold(10s);
    std::atomic<bool> released{false};
    std::thread releaser([&] {
      std::this_thread::sleep_for(release_after);
      released = true;
      state->commit_hold.release();
    });
    commit(state->db);
    const bool after = released.load();
    releaser.join();
    return after;
  }
};

TEST_F(CommitHoldTest, EveryKindOfCommitWaitsForTheRelease) {
  EXPECT_TRUE(waited_for_release([](DbConn& c) { ASSERT_TRUE(c.exec("INSERT INTO t VALUES (1)")); }));
  EXPECT_TRUE(waited_for_release([](DbConn& c) {
    auto tx = Transaction::begin(c);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(c.exec("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }));
  EXPECT_TRUE(waited_for_release([](DbConn& c) {
    auto sp = Savepoint::open(c, "outer");
    ASSERT_TRUE(sp);
    ASSERT_TRUE(c.exec("INSERT INTO t VALUES (3)"));
    ASSERT_TRUE(sp->release());
  }));
  // A read commits nothing and passes at once.
  EXPECT_FALSE(waited_for_release([](DbConn& c) { ASSERT_TRUE(c.query_int("SELECT count(*) FROM t")); }, 3s));
  EXPECT_EQ(state->db.query_int("SELECT count(*) FROM t").value(), 3);
}

TEST_F(CommitHoldTest, AnotherStoreIsNotHeld) {
  TempDir other_dir;
  AppState other;
  auto conn = open_encrypted(other_dir.path / "other.db", random_hex_key());
  ASSERT_TRUE(conn) << conn.error().text();
  other.db = std::move(*conn);
  other.commit_hold.install(other.db);
  ASSERT_TRUE(other.db.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x);"));
  EXPECT_FALSE(waited_for_release([&](DbConn&) { ASSERT_TRUE(other.db.exec("INSERT INTO t VALUES (1)")); }, 3s));
}

}  // namespace
}  // namespace mirel::test
