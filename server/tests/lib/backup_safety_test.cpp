// Automatic backups under failure: a copy that fails part way, copies left by
// a killed run, an empty store, and requests that go on while a copy is
// written.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "lib/duties.hpp"
#include "shop_fixture.hpp"
#include "state_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
namespace fs = std::filesystem;

namespace {

// A store as the server opens it: encrypted, write-ahead log, one shop.
class BackupSafety : public StateTest {
 protected:
  void SetUp() override {
    // The one shop row matters: the job copies nothing from a store without a shop. Its note 'x'
    // is the value later read back from finished copies. The write-ahead log lets another
    // connection keep reading its snapshot while the live one writes.
    open_state(
        "PRAGMA journal_mode=WAL; CREATE TABLE Shops (shopId TEXT PRIMARY KEY, note TEXT);"
        "INSERT INTO Shops VALUES ('s', 'x')");
  }
  // Gives n files named auto-20200101-0.db, auto-20200102-0.db and so on. The day has one digit to
  // fill, so n stays at 9 or below. The files hold plain text, so the tests using them rest on
  // names and not on readable databases.
  void put_old_copies(int n) {
    fs::create_directories(backups());
    for (int i = 1; i <= n; ++i) std::ofstream(backups() / ("auto-2020010" + std::to_string(i) + "-0.db")) << "old";
  }
};

TEST_F(BackupSafety, AStoreWithoutAShopIsNotCopied) {
  // Seven is as many as rotation keeps, so a new copy could replace an old one and leave the count
  // at seven. The empty outcome below is what shows that no copy was made.
  put_old_copies(7);
  // The order is fixed: the rows go first, since DELETE needs the table that the second statement
  // drops. An empty table and a missing one must both end as a success without a path, not as an
  // error.
  for (const char* sql : {"DELETE FROM Shops", "DROP TABLE Shops"}) {
    ASSERT_TRUE(state->db.exec(sql));
    auto outcome = auto_backup_job(state);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(*outcome) << sql;
    EXPECT_EQ(folder_names(backups()).size(), 7u) << sql << ": the real copies stay";
  }
}

TEST_F(BackupSafety, AFailedCopyLeavesNothingBehind) {
  put_old_copies(7);
  // Fails after writing part of the copy and a journal, as a full disk would.
  BackupCopy failing = [](DbConn&, const fs::path& target, const std::optional<std::string>&) -> Status {
    // Both files are really on disk when the error is returned, so a clean-up that removed the
    // target alone would leave the journal and fail the comparison of names.
    std::ofstream(target) << "half a database";
    std::ofstream(path_with_suffix(target, "-journal")) << "hot journal";
    return fail(ApiError::db(DbError{SQLITE_FULL, "database or disk is full"}));
  };
  auto outcome = auto_backup_job(state, failing);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "database or disk is full");
  // Whole names are compared because a count could hide a fault: one leftover added and one old
  // copy rotated out would still make seven.
  std::set<std::string> expected;
  for (int i = 1; i <= 7; ++i) expected.insert("auto-2020010" + std::to_string(i) + "-0.db");
  EXPECT_EQ(folder_names(backups()), expected);
}

TEST_F(BackupSafety, LeftoversOfAnInterruptedRunAreRemovedAndNeverCounted) {
  // Six old copies and the new one fill the seven places exactly. If the 2099 file, which sorts
  // last, took a place too, there would be eight and auto-20200101-0.db would be dropped.
  put_old_copies(6);
  const std::set<std::string> leftovers = {"partial-auto-20250101-000000-000000001.db",
                                           "partial-auto-20250101-000000-000000001.db-journal",
                                           "auto-20990101-000000-000000000.db",  // written in place, never finished
                                           "auto-20990101-000000-000000000.db-journal"};
  for (const auto& name : leftovers) std::ofstream(backups() / name) << "part";

  auto outcome = auto_backup_job(state);
  ASSERT_TRUE(outcome && *outcome) << (outcome ? "" : outcome.error());
  auto names = folder_names(backups());
  for (const auto& name : leftovers) EXPECT_FALSE(names.contains(name)) << name;
  // The six complete copies and the new one: none was pushed out by a broken one.
  EXPECT_EQ(names.size(), 7u);
  EXPECT_TRUE(names.contains("auto-20200101-0.db"));
  EXPECT_TRUE(names.contains((*outcome)->filename().string()));
  auto copy = open_encrypted(**outcome, key);
  ASSERT_TRUE(copy) << copy.error().text();
  EXPECT_EQ(copy->query_text("SELECT note FROM Shops").value(), std::optional<std::string>("x"));
}

TEST_F(BackupSafety, TheCopyReadsACommittedSnapshotWithoutTheLock) {
  std::string seen_during_copy;
  BackupCopy watching = [&](DbConn& conn, const fs::path& target, const std::optional<std::string>& k) -> Status {
    // The lock is free: a request takes it and leaves a transaction half done.
    auto db = lock_database(*state);
    // The copy must run on a connection other than the live one, which is about to hold an open
    // transaction; snapshot_export refuses a connection that is inside one.
    EXPECT_NE(&conn, &db.conn());
    EXPECT_TRUE(db->exec("BEGIN; UPDATE Shops SET note = 'half-written'"));
    Status copied = snapshot_export(conn, target, k);
    // The live connection sees its own uncommitted change, which proves the update was pending
    // while the export ran. The copy must still hold 'x'.
    seen_during_copy = db->query_text("SELECT note FROM Shops").value().value_or("");
    EXPECT_TRUE(db->exec("COMMIT"));
    return copied;
  };
  auto outcome = auto_backup_job(state, watching);
  ASSERT_TRUE(outcome && *outcome) << (outcome ? "" : outcome.error());
  EXPECT_EQ(seen_during_copy, "half-written");
  auto copy = open_encrypted(**outcome, key);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->query_text("SELECT note FROM Shops").value(), std::optional<std::string>("x"));
}

TEST_F(BackupSafety, ACopyInsideATransactionIsRefusedBeforeAnyFile) {
  const fs::path target = dir.path / "copy.db";
  ASSERT_TRUE(state->db.exec("BEGIN"));
  EXPECT_FALSE(snapshot_export(state->db, target, key));
  EXPECT_FALSE(fs::exists(target));
  // The same connection and target are used again, so only the end of the transaction separates
  // the refusal from the success.
  ASSERT_TRUE(state->db.exec("COMMIT"));
  // Nothing was left attached: the next copy works.
  ASSERT_TRUE(snapshot_export(state->db, target, key));
  EXPECT_TRUE(open_encrypted(target, key));
}

TEST_F(BackupSafety, TheImageScanReadsOnItsOwnConnection) {
  // Both names have the form of a stored image and both files get the same age, so only the avatar
  // link decides which one stays.
  const std::string kept = std::string(32, 'a') + ".jpg", unused = std::string(32, 'b') + ".jpg";
  fs::create_directories(state->images_dir);
  for (const auto& name : {kept, unused}) {
    std::ofstream(state->images_dir / name) << "x";
    fs::last_write_time(state->images_dir / name, fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  ASSERT_TRUE(state->db.exec("ALTER TABLE Shops ADD COLUMN avatar TEXT; UPDATE Shops SET avatar = '/media/" + kept + "'"));
  // The live connection may not read the table: a scan on it would fail and
  // delete nothing.
  sqlite3_set_authorizer(
      state->db.raw(),
      [](void*, int action, const char* table, const char*, const char*, const char*) {
        // SQLite passes a null table name for some actions, so the pointer is tested before a
        // string_view is built from it. The authorizer belongs to this connection alone; others
        // read Shops freely.
        return action == SQLITE_READ && table && std::string_view(table) == "Shops" ? SQLITE_DENY : SQLITE_OK;
      },
      nullptr);
  ::testing::internal::CaptureStdout();
  media_cleanup_job(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Đã dọn 1 ảnh không còn dùng\n");
  sqlite3_set_authorizer(state->db.raw(), nullptr, nullptr);
  EXPECT_EQ(folder_names(state->images_dir), std::set<std::string>{kept});
}

TEST(StartUpDuties, RequestsGoOnWhileTheBackupIsWritten) {
  TempDir dir;
  {
    // The first run leaves a shop in the data folder, without which the second start would have
    // nothing to copy. The scope ends that server before the next one opens the same folder.
    TestServer first(dir.path);
    ASSERT_TRUE(first.wait_ready());
    setup_shop(first);
  }
  const fs::path hold = dir.path / "hold-backup";
  // The hold file has to exist before the server starts, or the backup could finish before the
  // requests below are sent.
  std::ofstream(hold) << "";
  ServerOptions options;
  options.env["MIREL_TEST_BACKUP_HOLD"] = hold.string();
  TestServer server(dir.path, options);
  ASSERT_TRUE(server.wait_ready());
  const fs::path held = path_with_suffix(hold, ".held");
  // Waits up to 30 seconds (3000 turns of 10 ms) for the marker that shows the backup has reached
  // its hold.
  for (int i = 0; i < 3000 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(held)) << server.err();

  // The copy is open on its snapshot: reads and writes are answered.
  ShopSession session = unlock_shop(server);
  ASSERT_FALSE(session.token.empty());
  EXPECT_EQ(server.put("/notify/notify/setting", {{"remindReturn", false}}, session.token),
            TJson::parse(R"({"error":null})"));
  const fs::path folder = server.data_dir() / "mirel-backups";
  // While the copy is unfinished, no file may carry the "auto-" prefix by which finished copies
  // are known.
  for (const auto& name : folder_names(folder)) EXPECT_FALSE(name.starts_with("auto-")) << name;

  fs::remove(hold);
  bool copied = false;
  for (int i = 0; i < 3000 && !copied; ++i) {
    copied = server.out().find("Đã sao lưu tự động: ") != std::string::npos;
    if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(copied) << server.err();
  auto names = folder_names(folder);
  // A single entry means that no partial file or journal stayed beside the finished copy.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names.begin()->starts_with("auto-")) << *names.begin();
}

}  // namespace
