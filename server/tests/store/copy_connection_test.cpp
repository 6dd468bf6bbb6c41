// A long copy on a side reader keeps the live connection from writing the
// log back under the lock while it runs, and gives the setting back after,
// whether the copy ends, fails or throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "state_fixture.hpp"
#include "store/database_copy.hpp"

namespace mirel::test {
namespace {

using CopyConnection = StateTest;

TEST_F(CopyConnection, LiveCheckpointIsOffOnlyWhileTheCopyReads) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  const std::int64_t before = live_autocheckpoint();
  ASSERT_GT(before, 0);
  std::int64_t during = -1;
  auto copied = with_copy_connection(*state, [&](DbConn& conn, const std::optional<std::string>&) -> Status {
    EXPECT_NE(&conn, &state->db);
    during = live_autocheckpoint();
    auto db = lock_database(*state);
    return db->exec("INSERT INTO t VALUES (2)");
  });
  ASSERT_TRUE(copied) << copied.error().text();
  EXPECT_EQ(during, 0);
  EXPECT_EQ(live_autocheckpoint(), before);
  // A copy that fails, or throws, gives the setting back too.
  auto failed = with_copy_connection(*state, [](DbConn& conn, const std::optional<std::string>&) -> Status {
    return conn.exec("SELECT * FROM no_such_table");
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(live_autocheckpoint(), before);
  EXPECT_THROW((void)with_copy_connection(*state,
                                          [](DbConn&, const std::optional<std::string>&) -> Status {
                                            throw std::runtime_error("copy stopped");
                                          }),
               std::runtime_error);
  EXPECT_EQ(live_autocheckpoint(), before);
}

}  // namespace
}  // namespace mirel::test
