// A server stopped by a signal leaves its write-ahead log in the database
// file: the -wal file is gone or empty, even when a backup held a snapshot
// at the stop, and the next start answers with the data written before.
#include <gtest/gtest.h>

#include <fstream>

#include "file_size.hpp"
#include "shop_fixture.hpp"
#include "store/open.hpp"

using namespace mirel;
using namespace mirel::test;
namespace fs = std::filesystem;

namespace {

// Writes the reminder switch a few times; the log has frames after.
void write_switches(TestServer& server, const std::string& token, bool last) {
  for (bool remind : {!last, last, !last, last})
    ASSERT_TRUE(ok(server.put("/notify/notify/setting", {{"remindReturn", remind}}, token)));
  ASSERT_GT(file_size_or_zero(path_with_suffix(server.db_path(), "-wal")), 0u);
}

TEST(CleanStop, LeavesNoLogBehindAfterWritesAndDuringABackup) {
  TempDir dir;
  const fs::path log = dir.path / "data" / "mirel.db-wal";
  {
    TestServer first(dir.path);
    ASSERT_TRUE(first.wait_ready());
    ASSERT_EQ(first.db_path().string() + "-wal", log.string());
    write_switches(first, setup_shop(first).token, false);
    first.stop(SIGTERM);
    EXPECT_EQ(file_size_or_zero(log), 0u) << first.err();
  }
  // The start-up backup holds its snapshot until the hold file goes.
  const fs::path hold = dir.path / "hold-backup";
  std::ofstream(hold) << "";
  ServerOptions options;
  options.env["MIREL_TEST_BACKUP_HOLD"] = hold.string();
  {
    TestServer held(dir.path, options);
    ASSERT_TRUE(held.wait_ready());
    const fs::path marker = path_with_suffix(hold, ".held");
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << held.err();
    write_switches(held, unlock_shop(held).token, true);
    held.stop(SIGINT);
    EXPECT_EQ(file_size_or_zero(log), 0u) << held.err();
    for (const auto& entry : fs::directory_iterator(held.data_dir() / "mirel-backups"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("auto-")) << entry.path();
  }
  TestServer again(dir.path);
  ASSERT_TRUE(again.wait_ready());
  EXPECT_EQ(again.get("/notify/notify/setting", unlock_shop(again).token)["setting"].value("remindReturn", TJson()),
            true);
}

}  // namespace
