// The first reads after a start, a restore and the undoing of a reset list
// tied rows in the order the same reads give once the planner's statistics
// are refreshed. Tied rows come in the order of the index the planner reads
// the table through: a store opened or swapped in with one index of a table
// unmeasured, even a partial one the lists cannot read, plans that table's
// reads otherwise until the next refresh (the catalogue through its SKU
// index instead of a scan). The debtors' list is compared as well, although
// each plan its indexes allow today reads its tied rows in the table's own
// order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "backup_archive.hpp"
#include "contact_fixture.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/lists.hpp"
#include "store/planner_stats.hpp"

namespace mirel::test {
namespace {

constexpr int kTiedRows = 60;
// One moment for every tied row: the lists' sort keys are all equal.
const std::string kTiedTime = "2024-03-01T08:00:00.000Z";
const std::string kStartOfToday = "2024-03-02T00:00:00.000Z";

// A text of `i` whose order over 0..kTiedRows-1 is a shuffle of theirs, one
// per `seed`: each index of the tables sorts the tied rows its own way.
std::string shuffled(int i, int seed) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", (i * seed + 11) % kTiedRows);
  return text;
}
std::string shuffled_time(int i, int seed) { return "2024-02-01T00:00:" + shuffled(i, seed).substr(1) + ".000Z"; }

// The statistics of a shop whose store has just made the dashboard's partial
// indexes (an upgrade), or of a backup made before their first analysis:
// none for those two.
void forget_statistics(DbConn& db) {
  auto st = db.prepare_uncached("DELETE FROM sqlite_stat1 WHERE idx IN (?1, ?2)");
  ASSERT_TRUE(st);
  st->bind(1, kCatalogueWarningsIndexName);
  st->bind(2, kOverdueDebtIndexName);
  ASSERT_TRUE(st->step());
}
// A full refresh of the statistics, each index read as the server's refresh
// reads it.
void analyse(DbConn& db) {
  ASSERT_TRUE(db.exec("PRAGMA analysis_limit=" + std::to_string(kPlannerAnalysisLimit) + "; ANALYZE;"));
}
// Opens a copy of a shop's database with `key` and forgets its statistics.
void forget_statistics_of(const std::filesystem::path& file, const std::string& key) {
  auto db = open_encrypted(file, key);
  ASSERT_TRUE(db) << db.error().text();
  forget_statistics(*db);
}

// Whether `actual` is `expected` byte for byte; else where they part.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return testing::AssertionFailure() << "they part at byte " << at << " of " << expected.size() << ": \""
                                     << actual.substr(from, 120) << "\" instead of \"" << expected.substr(from, 120)
                                     << "\"";
}

struct TiedShop : ContactShop {
  TiedShop() { seed(); }

  // kTiedRows products of one lastUpdatedAt and as many contacts of one
  // createdAt, owing, with no reminder time; every other indexed column
  // shuffled.
  void seed() {
    DbConn db = open_server_db(*server);
    auto tx = Transaction::begin_immediate(db);
    ASSERT_TRUE(tx);
    for (int i = 0; i < kTiedRows; ++i) {
      auto product = insert_row(db, "Products",
                                {{"shopId", session.shopId},
                                 {"productName", "Bánh " + shuffled(i, 7)},
                                 {"active", true},
                                 {"lastUpdatedAt", kTiedTime},
                                 {"updatedAt", shuffled_time(i, 13)},
                                 {"crcSlug", shuffled(i, 17)},
                                 {"skuCode", "SP" + shuffled(i, 19)},
                                 {"publicOnWeb", i % 2 == 0},
                                 {"noReservation", (i * 23) % kTiedRows},
                                 {"groupId", "g" + shuffled(i, 29)},
                                 {"classifyId", "c" + shuffled(i, 31)}});
      ASSERT_TRUE(product) << product.error().text();
      auto contact = insert_row(db, "Contacts",
                                {{"shopId", session.shopId},
                                 {"fullName", "Khách " + shuffled(i, 7)},
                                 {"phone", "09" + shuffled(i, 13)},
                                 {"contactCode", "KH" + shuffled(i, 17)},
                                 {"active", true},
                                 {"debtFromBuyer", 1000},
                                 {"createdAt", kTiedTime},
                                 {"updatedAt", shuffled_time(i, 19)},
                                 {"lastVisited", shuffled_time(i, 23)}});
      ASSERT_TRUE(contact) << contact.error().text();
    }
    ASSERT_TRUE(tx->commit());
  }

  std::string body(const std::string& path) {
    auto r = server->client().Get(path, server->headers(session.token));
    EXPECT_TRUE(r && r->status == 200) << path;
    return r ? r->body : std::string();
  }
  // The whole sales catalogue, then every page of the contacts that owe
  // with no reminder time: the bytes as answered.
  std::string lists() {
    std::string out = body("/product/listWhenSalesV37") + "\n";
    for (std::int64_t page = 0; page * kReminderPageSize < kTiedRows; ++page)
      out += body("/notify/contact/listRemindPayBooks?remindStatus=3&page=" + std::to_string(page) +
                  "&startOfToday=" + kStartOfToday) +
             "\n";
    return out;
  }

  // Stops the server, runs `change` on its database, and starts it again.
  template <class Change>
  void restart_after(Change change) {
    server->stop();
    {
      DbConn db = open_server_db(*server);
      change(db);
    }
    restart();
  }

  fs::path identity_file() const { return server->config_dir() / platform::kAppIdentifier / "backup-identity.txt"; }
  // A backup of the shop as it is, its lists' statistics left out.
  std::string backup_without_statistics() {
    TJson made = post("/local/backup", TJson::object());
    EXPECT_EQ(made["error"], nullptr) << made.dump();
    const std::string archive =
        archive_of(file_bytes(server->data_dir() / "mirel-exports" / made.value("fileName", "")), identity_file());
    const std::string key = entry_of(archive, "database-key");
    const fs::path copy = work.path / "backed-up.db";
    write_bytes(copy, entry_of(archive, "mirel.db"));
    forget_statistics_of(copy, key);
    return sealed_backup(make_zip({{"mirel.db", file_bytes(copy)}, {"database-key", key}}), identity_file());
  }
  TJson restore(const std::string& backup) {
    auto h = server->headers(session.token);
    h.emplace("pin", kFixturePin);
    return TestServer::parse(server->client().Post("/local/restore", h, backup, "application/octet-stream"));
  }
  // The reset snapshot in the backups folder.
  fs::path reset_snapshot() {
    for (const auto& e : fs::directory_iterator(server->data_dir() / "mirel-backups"))
      if (e.path().filename().string().starts_with("truoc-reset")) return e.path();
    ADD_FAILURE() << "no reset snapshot";
    return {};
  }

  TempDir work;
};

// The shop of (d) is read after a full refresh of its statistics; the first
// reads (a) after a start, (b) after the restore of a backup and (c) after
// the undoing of a reset, each of a shop without its lists' statistics, give
// the same bytes.
TEST(PlannerStatsSwap, FirstReadsListTiedRowsAsAfterARefresh) {
  TiedShop shop;
  shop.restart_after(analyse);
  const std::string refreshed = shop.lists();
  ASSERT_NE(refreshed.find("Khách"), std::string::npos) << refreshed;

  shop.restart_after(forget_statistics);
  EXPECT_TRUE(same_bytes(shop.lists(), refreshed)) << "the first reads after a start";

  const std::string backup = shop.backup_without_statistics();
  ASSERT_EQ(shop.restore(backup), TJson({{"error", nullptr}}));
  shop.session = unlock_shop(*shop.server);
  EXPECT_TRUE(same_bytes(shop.lists(), refreshed)) << "the first reads after a restore";

  ASSERT_EQ(shop.server->post("/local/reset", TJson::object()), TJson({{"error", nullptr}}));
  const ShopSession other = setup_shop(*shop.server, "5678");
  forget_statistics_of(shop.reset_snapshot(), server_db_key(*shop.server));
  ASSERT_EQ(shop.server->post("/local/restoreResetSnapshot", {{"pin", kFixturePin}}, other.token),
            TJson({{"error", nullptr}}));
  shop.session = unlock_shop(*shop.server);
  EXPECT_TRUE(same_bytes(shop.lists(), refreshed)) << "the first reads after the undoing of a reset";
}

}  // namespace
}  // namespace mirel::test
