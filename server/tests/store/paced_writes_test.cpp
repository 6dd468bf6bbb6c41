// A copy SQLite writes under PacedWrites hands its pages to the disk in
// rounds as the file grows, rounds even when it does not grow, and leaves
// nothing behind: after it the connection's statements no longer call it
// (a dangling handler would be a use after free under the sanitizers), its
// descriptor is closed and no thread was started.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "store/snapshot_writeback.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::string process_threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return line;
  return {};
}

TEST(PacedWrites, RoundsAsTheCopyGrowsAndLeavesNothingBehind) {
  TempDir dir;
  auto conn = DbConn::open(dir.path / "source.db");
  ASSERT_TRUE(conn);
  // Some 40 MiB of rows: several chunks of the copy.
  ASSERT_TRUE(conn->exec("CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 40000) INSERT INTO t SELECT randomblob(1000) FROM n;"));
  const std::size_t descriptors = open_descriptors();
  const std::string threads = process_threads();
  const fs::path copy = dir.path / "copy.db";
  auto paced = std::make_unique<PacedWrites>(*conn, copy);
  // Before the file exists a look is no round.
  paced->step();
  EXPECT_EQ(paced->rounds(), 0u);
  auto vacuum = conn->prepare_uncached("VACUUM INTO ?1");
  ASSERT_TRUE(vacuum);
  vacuum->bind(1, copy.string());
  ASSERT_TRUE(vacuum->run());
  vacuum = Stmt();
  const auto grown = paced->rounds();
  EXPECT_GE(grown, fs::file_size(copy) / kWriteBehindChunk - 1);
  EXPECT_EQ(process_threads(), threads);
  // A file that no longer grows still gets its round once the pause is past.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  paced->step();
  EXPECT_EQ(paced->rounds(), grown + 1);
  paced.reset();  // freed: a handler left behind would read freed memory
  EXPECT_EQ(open_descriptors(), descriptors);
  // The connection goes on without its handler: a long statement after it.
  ASSERT_TRUE(conn->exec("CREATE TABLE u AS SELECT x FROM t;"));
  auto check = DbConn::open(copy);
  ASSERT_TRUE(check);
  auto rows = check->query_int("SELECT count(*) FROM t");
  ASSERT_TRUE(rows && *rows);
  EXPECT_EQ(**rows, 40000);
}

}  // namespace
}  // namespace mirel::test
