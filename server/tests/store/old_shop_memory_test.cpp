// What a swap of the data leaves of the old shop in the process's memory:
// while the shop is open its deciphered pages lie only in memory a core
// dump leaves out (the page caches' pool, the pages kept deciphered); once
// a restore swapped a new shop in, none of the old shop's names is left
// anywhere in the process's readable memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "backup/restore_swap.hpp"
#include "lib/startup.hpp"
#include "process_memory.hpp"
#include "store/open.hpp"
#include "store/schema_sync.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {
namespace fs = std::filesystem;

constexpr int kOldNames = 300;

// The distinct names (by their number) found in memory, and whether every
// place one was found is left out of core dumps.
struct NamesSeen {
  std::set<std::string> numbers;
  bool all_out_of_dumps = true;
};

NamesSeen names_in_memory(const NeedlePage& marker) {
  NamesSeen seen;
  const std::string_view needle(reinterpret_cast<const char*>(marker.data()), 16);
  for (const MemoryHit& hit : find_in_memory(needle, marker)) {
    seen.numbers.insert(hit.after.substr(0, 4));
    seen.all_out_of_dumps = seen.all_out_of_dumps && hit.out_of_dumps;
  }
  return seen;
}

TEST(OldShopMemory, ARestoreLeavesNoneOfTheOldShopsNames) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  const fs::path db = dir.path / "data" / "mirel.db";
  fs::create_directories(db.parent_path());
  auto opened = store_open(db);
  ASSERT_TRUE(opened) << opened.error();
  AppState& state = **opened;
  const std::string key = state.db_key.value();

  // kOldNames contact names made inside the library from a marker it drew, so
  // no name passes through memory the store does not wipe; the marker comes
  // back only as the hex of its hex, decoded into a page of the test's own
  // that the scan skips.
  NeedlePage marker;
  ASSERT_NE(marker.data(), nullptr);
  {
    auto live = lock_database(state);
    ASSERT_TRUE(live->exec(
        "CREATE TEMP TABLE marker AS SELECT hex(randomblob(8)) AS v; "
        "CREATE TABLE old_contacts(id INTEGER PRIMARY KEY, name TEXT, pad BLOB); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kOldNames) + ") "
        "INSERT INTO old_contacts(name, pad) SELECT 'Khách ' || marker.v || printf('%04d', n.i), "
        "randomblob(300) FROM n, marker; PRAGMA wal_checkpoint(TRUNCATE)"));
    auto hex = live->query_text("SELECT hex(v) FROM temp.marker");
    ASSERT_TRUE(hex && *hex && (*hex)->size() == 32);
    for (int i = 0; i < 16; ++i)
      marker.data()[i] = static_cast<unsigned char>(std::stoi((*hex)->substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16));
    ASSERT_TRUE(live->exec("DROP TABLE temp.marker"));
  }
  {
    // A reader reads them from the file: its cache and the kept pages.
    auto reader = open_encrypted(db, key);
    ASSERT_TRUE(reader) << reader.error().text();
    auto count = reader->query_int("SELECT count(DISTINCT name) FROM old_contacts");
    ASSERT_TRUE(count && *count);
    ASSERT_EQ(**count, kOldNames);
    const NamesSeen open = names_in_memory(marker);
    EXPECT_GE(open.numbers.size(), static_cast<std::size_t>(kOldNames)) << "the scan sees the open shop";
    EXPECT_TRUE(open.all_out_of_dumps) << "a deciphered page outside the pools";
  }
  EXPECT_GT(names_in_memory(marker).numbers.size(), 0u) << "the kept pages still hold them";

  auto staged = create_restore_staging(state.exports_dir);
  ASSERT_TRUE(staged) << staged.error().text();
  {
    auto fresh = open_encrypted(staged->ready_db, key);
    ASSERT_TRUE(fresh && sync_schema(*fresh, key));
  }
  auto snapshot = apply_restore(state, db, staged->folder, staged->ready_db, staged->images, "test");
  ASSERT_TRUE(snapshot) << snapshot.error().text();
  {
    auto live = lock_database(state);
    auto count = live->query_int("SELECT count(*) FROM sqlite_master WHERE name = 'old_contacts'");
    ASSERT_TRUE(count && *count);
    EXPECT_EQ(**count, 0) << "the new shop is live";
  }
  const NamesSeen after = names_in_memory(marker);
  EXPECT_EQ(after.numbers.size(), 0u) << *after.numbers.begin();
  clean_up_staging(staged->folder, false);
}

}  // namespace
}  // namespace mirel::test
