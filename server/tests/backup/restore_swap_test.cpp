// The swap of staged data and its roll-back at start.
#include "backup/restore_swap.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "backup/reset_snapshot.hpp"
#include "backup/snapshot.hpp"
#include "lock/pin.hpp"
#include "lib/startup.hpp"
#include "store/checkpointer.hpp"
#include "store/kv.hpp"
#include "store/open.hpp"
#include "store/schema_sync.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {
namespace fs = std::filesystem;

const std::string kStagingName = "restore-00112233aabbccdd";

class RestoreSwap : public ::testing::Test {
 public:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
    fs::create_directories(dir.path / "data");
  }
#ifdef MIREL_TEST_HOOKS
  void TearDown() override { fail_swap_step_for_test(0); }
#endif
  fs::path db() const { return dir.path / "data" / "mirel.db"; }
  fs::path images() const { return dir.path / "data" / "mirel-images"; }
  fs::path exports() const { return dir.path / "data" / "mirel-exports"; }
  fs::path marker() const { return restore_marker_path(db()); }
  fs::path staging() const { return exports() / kStagingName; }

  AppStatePtr open_store() {
    auto state = store_open(db());
    EXPECT_TRUE(state) << (state ? "" : state.error());
    return state ? *state : nullptr;
  }
  // A live store of the shop "old" with the image old.png; closed again.
  void make_live_store() {
    auto state = open_store();
    ASSERT_TRUE(state);
    ASSERT_TRUE(kv_set(state->db, "shopId", "old"));
    write_file(images() / "old.png", "old");
  }
  std::optional<std::string> live_shop(AppState& state) {
    auto db = lock_database(state);
    auto shop = kv_get(*db, "shopId");
    return shop ? *shop : std::nullopt;
  }
  static void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // A staging folder whose ready.db is the shop "new" (live key) with new.png.
  RestoreStaging stage_new_data(AppState& state) {
    auto staged = create_restore_staging(state.exports_dir);
    EXPECT_TRUE(staged);
    auto conn = open_encrypted(staged->ready_db, state.db_key.value());
    EXPECT_TRUE(conn && sync_schema(*conn, state.db_key.value()) && kv_set(*conn, "shopId", "new"));
    write_file(staged->images / "new.png", "new");
    return *staged;
  }

  TempDir dir;
};

// Every state a swap can stop in, as the next start finds it.
// The start and the roll-back of a restore name the data folders alike, an
// empty stem and a stem holding "-images" included.
TEST(DataFolders, NamedFromTheDatabasePath) {
  struct Case {
    fs::path db;
    fs::path images, exports, backups;
  };
  const Case cases[] = {
      {"data/mirel.db", "data/mirel-images", "data/mirel-exports", "data/mirel-backups"},
      {"shop.db", "./shop-images", "./shop-exports", "shop-backups"},
      {"data/", "data/mirel-images", "data/mirel-exports", "data/mirel-backups"},
      {"data/a-images.db", "data/a-images-images", "data/a-exports-exports", "data/a-images-backups"},
  };
  for (const Case& c : cases) {
    const DataFolders folders = get_data_folders(c.db);
    EXPECT_EQ(folders.images, c.images) << c.db;
    EXPECT_EQ(folders.exports, c.exports) << c.db;
    EXPECT_EQ(get_backup_folder(c.db), c.backups) << c.db;
  }
}

TEST_F(RestoreSwap, StartRollsEachMarkedStateBack) {
  struct Case {
    std::string name;
    std::string marker;
    std::function<void(RestoreSwap&)> stop_here;
  };
  const Case cases[] = {
      {"marked, nothing moved", kStagingName, [](RestoreSwap& t) { fs::create_directories(t.staging() / "images"); }},
      {"upper-case digits", "restore-00112233AABBCCDD",
       [](RestoreSwap& t) { fs::create_directories(t.exports() / "restore-00112233AABBCCDD"); }},
      {"staging folder gone", kStagingName, [](RestoreSwap&) {}},
      {"old database moved", kStagingName,
       [](RestoreSwap& t) {
         fs::create_directories(t.staging());
         fs::rename(t.db(), t.staging() / "previous.db");
       }},
      {"old images moved", kStagingName,
       [](RestoreSwap& t) {
         fs::create_directories(t.staging());
         fs::rename(t.db(), t.staging() / "previous.db");
         fs::rename(t.images(), t.staging() / "previous-images");
       }},
      {"new data moved in", kStagingName,
       [](RestoreSwap& t) {
         fs::create_directories(t.staging());
         fs::rename(t.db(), t.staging() / "previous.db");
         fs::rename(t.images(), t.staging() / "previous-images");
         write_file(t.db(), "new database");
         write_file(path_with_suffix(t.db(), "-wal"), "wal");
         write_file(path_with_suffix(t.db(), "-shm"), "shm");
         fs::create_directories(t.images());
         write_file(t.images() / "new.png", "new");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_live_store();
    c.stop_here(*this);
    write_file(marker(), c.marker);
    auto state = open_store();
    ASSERT_TRUE(state);
    EXPECT_EQ(live_shop(*state), "old");
    EXPECT_EQ(folder_names(images()), std::set<std::string>{"old.png"});
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(exports() / c.marker));
    EXPECT_NE(read_file(path_with_suffix(db(), "-wal")), "wal");
  }
}

TEST_F(RestoreSwap, StartRefusesBadMarkersAndMissingData) {
  make_live_store();
  write_file(marker(), kStagingName + "\n");
  auto refused = store_open(db());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ liệu và liên hệ hỗ trợ.");
  EXPECT_TRUE(fs::exists(db()));
  EXPECT_TRUE(fs::exists(marker()));

  write_file(marker(), kStagingName);
  fs::create_directories(staging());
  fs::rename(db(), dir.path / "elsewhere.db");
  refused = store_open(db());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Chưa tìm thấy dữ liệu để hoàn tất phục hồi. Giữ nguyên các file hiện có.");
  EXPECT_TRUE(fs::exists(marker()));
}

// The swap's failures are made by fail_swap_step_for_test, which only a
// build with the test hooks has.
#ifdef MIREL_TEST_HOOKS
// A failure at each step of the swap puts the old data back at once.
TEST_F(RestoreSwap, FailureAtEachStepRollsBack) {
  make_live_store();
  auto state = open_store();
  ASSERT_TRUE(state);
  for (int step = 1; step <= 7; ++step) {
    SCOPED_TRACE(step);
    const RestoreStaging staged = stage_new_data(*state);
    fail_swap_step_for_test(step);
    auto r = apply_restore(*state, db(), staged.folder, staged.ready_db, staged.images, "truoc-khoi-phuc");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "INVALID_DATA");
    EXPECT_EQ(live_shop(*state), "old");
    EXPECT_EQ(folder_names(images()), std::set<std::string>{"old.png"});
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(staged.folder));
    // The old data is back on its write-ahead log (side readers work again).
    EXPECT_EQ(lock_database(*state)->query_text("PRAGMA journal_mode").value().value_or(""), "wal");
  }
  fail_swap_step_for_test(0);
  const RestoreStaging staged = stage_new_data(*state);
  auto snapshot = apply_restore(*state, db(), staged.folder, staged.ready_db, staged.images, "truoc-khoi-phuc");
  ASSERT_TRUE(snapshot) << snapshot.error().text();
  EXPECT_EQ(live_shop(*state), "new");
  EXPECT_EQ(folder_names(images()), std::set<std::string>{"new.png"});
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(staged.folder / "previous.db"));
  EXPECT_TRUE(fs::exists(staged.folder / "previous-images" / "old.png"));
  EXPECT_TRUE(fs::exists(*snapshot));
  // Nothing was committed after the safety copy: the checked copy is kept.
  EXPECT_EQ(fs::hard_link_count(*snapshot), 1u);
  EXPECT_TRUE(snapshot->filename().string().starts_with("truoc-khoi-phuc-"));
  auto copy = open_encrypted(*snapshot, state->db_key.value());
  ASSERT_TRUE(copy);
  EXPECT_EQ(kv_get(*copy, "shopId").value(), "old");
  // A marker left by a failed roll-back stops the next swap before anything moves.
  write_file(marker(), kStagingName);
  const RestoreStaging again = stage_new_data(*state);
  EXPECT_FALSE(apply_restore(*state, db(), again.folder, again.ready_db, again.images, "truoc-khoi-phuc"));
  EXPECT_EQ(live_shop(*state), "new");
}

// The connection a swap opens carries the running checkpointer's hooks
// from its first commit: no automatic checkpoint of its own (which would
// copy and sync the log inside a sale's commit, under the lock, until a
// round of the checkpointer found the lock free), and every commit seen by
// the checkpointer; so does the old data's connection after a failed swap.
TEST_F(RestoreSwap, TheConnectionsASwapOpensCarryTheCheckpointersHooks) {
  make_live_store();
  auto state = open_store();
  ASSERT_TRUE(state);
  std::jthread checkpoints([&state](std::stop_token stop) { side_checkpoint_loop(state, stop); });
  const auto registered = [&] {
    auto db = lock_database(*state);
    return state->checkpointer != nullptr;
  };
  for (int i = 0; i < 500 && !registered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(registered());
  for (const int failing : {6, 0}) {
    SCOPED_TRACE(failing);
    fail_swap_step_for_test(failing);
    const RestoreStaging staged = stage_new_data(*state);
    auto swapped = apply_restore(*state, db(), staged.folder, staged.ready_db, staged.images, "truoc-khoi-phuc");
    ASSERT_EQ(swapped.has_value(), failing == 0);
    const auto after_swap = std::chrono::steady_clock::now();
    auto db = lock_database(*state);
    EXPECT_EQ(db->query_int("PRAGMA wal_autocheckpoint").value().value_or(-1), 0);
    ASSERT_TRUE(kv_set(*db, "afterSwap", "1"));
    EXPECT_TRUE(state->checkpointer->committed_since(after_swap));
  }
  EXPECT_EQ(live_shop(*state), "new");
}

// An undo of a reset that fails at any step of its swap keeps the reset's
// snapshot and every one of its images where they were, for the next try.
TEST_F(RestoreSwap, AFailedUndoOfAResetKeepsTheResetImages) {
  make_live_store();
  auto state = open_store();
  ASSERT_TRUE(state);
  {
    auto db = lock_database(*state);
    ASSERT_TRUE(store_pin_hash(*db, "1234"));
  }
  ASSERT_TRUE(reset_job(*state, db()));
  const auto snapshot = find_latest_reset_snapshot(db());
  ASSERT_TRUE(snapshot);
  const fs::path reset_images = get_backup_folder(db()) / "anh-truoc-reset";
  ASSERT_EQ(folder_names(reset_images), std::set<std::string>{"old.png"});
  for (int step : {1, 4, 7}) {
    SCOPED_TRACE(step);
    fail_swap_step_for_test(step);
    EXPECT_FALSE(reset_snapshot_restore_job(*state, *snapshot, db(), "1234"));
    EXPECT_EQ(folder_names(reset_images), std::set<std::string>{"old.png"});
    EXPECT_TRUE(fs::exists(*snapshot));
    EXPECT_EQ(folder_names(images()), std::set<std::string>{});
  }
  fail_swap_step_for_test(0);
  ASSERT_TRUE(reset_snapshot_restore_job(*state, *snapshot, db(), "1234"));
  EXPECT_EQ(live_shop(*state), "old");
  EXPECT_EQ(folder_names(images()), std::set<std::string>{"old.png"});
  EXPECT_FALSE(fs::exists(reset_images));
}
#endif

}  // namespace
}  // namespace mirel::test
