// A copy on a side reader takes no database lock: it runs while a
// request holds the lock (a backup never waits behind an import's hold),
// and its errors and throws come back as they are.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "state_fixture.hpp"
#include "store/database_copy.hpp"

namespace mirel::test {
namespace {

using CopyConnection = StateTest;
using namespace std::chrono_literals;

TEST_F(CopyConnection, CopyOnASideReaderRunsWhileTheLockIsHeld) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  std::unique_lock held(state->db_mutex);
  auto copied = std::async(std::launch::async, [&] {
    return with_copy_connection(*state, [&](DbConn& conn, const std::optional<std::string>&) -> Status {
      EXPECT_NE(&conn, &state->db);
      return conn.exec("SELECT count(*) FROM t");
    });
  });
  const bool beside_the_lock = copied.wait_for(60s) == std::future_status::ready;
  held.unlock();
  EXPECT_TRUE(beside_the_lock) << "the copy waited for the database lock";
  auto done = copied.get();
  EXPECT_TRUE(done) << done.error().text();
  auto failed = with_copy_connection(*state, [](DbConn& conn, const std::optional<std::string>&) -> Status {
    return conn.exec("SELECT * FROM no_such_table");
  });
  EXPECT_FALSE(failed);
  EXPECT_THROW((void)with_copy_connection(*state,
                                          [](DbConn&, const std::optional<std::string>&) -> Status {
                                            throw std::runtime_error("copy stopped");
                                          }),
               std::runtime_error);
}

}  // namespace
}  // namespace mirel::test
