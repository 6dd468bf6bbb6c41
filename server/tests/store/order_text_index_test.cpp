// The sell orders' trigram index: the orders a search finds through it are
// exactly those of the plain LIKE (ASCII case folded, other letters and
// accents as stored, %, _ and \ as themselves), whatever writes the rows;
// the schema sync builds it for a shop that has none and a copy of the
// database keeps it; the list's statements read it.
#include <gtest/gtest.h>

#include <algorithm>

#include "db_fixture.hpp"
#include "modules/sell_order/list.hpp"
#include "query_plan.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "store/database_copy.hpp"

namespace mirel::test {
namespace {

using Ids = std::vector<std::string>;

const Session kSession{"S", "owner"};

// Texts as the search text of orders o0, o1, ... holds them (some not
// normalized, as older rows and imports may leave them).
const std::vector<std::string> kTexts = {
    "hd100001 0912345678 nguyen van an",
    "HD100002 0987654321 Nguyễn Văn Ân",
    "hd100003 0912000111 trần thị đào áo sơ mi",
    "HD100004 TRẦN THỊ ĐÀO ÁO SƠ MI",
    "giảm 50% phí_ship \\ \"vip\"",
    "giam 50 phi ship",
    "cafe",
    "café",
    "ca\u0301fe",  // the accent as a combining mark
    "đ",
    "x",
};

// The plain LIKE over the same rows: the answer the index must give.
Ids like_ids(DbConn& conn, const std::string& text) {
  Ids out;
  auto st =
      conn.prepare_uncached("SELECT orderId FROM SellOrders WHERE textSearch LIKE ? ESCAPE '\\' ORDER BY orderId");
  EXPECT_TRUE(st);
  st->bind(1, like_contains_pattern(text));
  while (st->step().value_or(false)) out.push_back(st->text(0));
  return out;
}

Ids found_ids(DbConn& conn, const std::string& text, OrderTextPath path) {
  auto rows = select_rows(conn, "SellOrders",
                          StoreQuery{.filters = {sell_order_text_condition(text, path)},
                                     .order = {{"orderId", false}},
                                     .columns = std::vector<FieldName>{"orderId"}});
  EXPECT_TRUE(rows) << text;
  Ids out;
  for (const Json& row : rows.value_or(std::vector<Json>{})) out.push_back(row["orderId"].get<std::string>());
  return out;
}

// clang-format off
const std::vector<std::string> kSearches = {
    "nguyen", "NGUYEN", "Nguyễn", "nguyễn", "NGUYỄN", "ân", "Ân", "ÂN", "an ", "văn ân", "trần thị đào", "TRẦN THỊ",
    "áo sơ mi", "ÁO SƠ MI", "Áo", "đào", "ĐÀO", "0912", "912345678", "0987654321", "hd1000", "HD100004", "50%",
    "0%", "50%%", "_sh", "í_s", "i_s", "\\ \"", "\"vip\"", "\\", "%", "_", "caf", "café", "CAFÉ", "afe", "a\u0301f",
    "đ", "Đ", "x", "xx", "không có", "0912345678 nguyen van an", "hd100001 0912345678 nguyen van an thêm",
};
// clang-format on

// Orders o<from> .. o<to - 1> (all when no range), open statuses only.
void insert_orders(DbConn& conn, std::size_t from = 0, std::size_t to = kTexts.size()) {
  const int statuses[] = {1, 2, 4, 5};
  for (std::size_t i = from; i < to; ++i)
    ASSERT_TRUE(insert_row(conn, "SellOrders",
                           {{"orderId", "o" + std::to_string(i)},
                            {"shopId", kSession.shopId},
                            {"kindOfOrder", 1},
                            {"statusOfOrder", statuses[i % 4]},
                            {"time", "2025-01-0" + std::to_string(1 + i % 9) + "T10:00:00.000Z"},
                            {"textSearch", kTexts[i]}}));
}

void expect_like_answers(DbConn& conn, const std::string& when) {
  for (const std::string& search : kSearches) {
    const Ids expected = like_ids(conn, search);
    EXPECT_EQ(found_ids(conn, search, OrderTextPath::ByRowId), expected) << when << ": " << search;
    EXPECT_EQ(found_ids(conn, search, OrderTextPath::AlongOrder), expected) << when << ": " << search;
  }
}

TEST(OrderTextIndex, FindsWhatTheLikeFinds) {
  SyncedDb db;
  insert_orders(db.conn);
  expect_like_answers(db.conn, "inserted");
  // Each search of the table finds something, or is meant to find nothing.
  EXPECT_EQ(like_ids(db.conn, "Nguyễn"), Ids{"o1"});
  EXPECT_EQ(like_ids(db.conn, "NGUYEN"), Ids{"o0"});
  EXPECT_EQ(like_ids(db.conn, "50%"), Ids{"o4"});
  EXPECT_EQ(like_ids(db.conn, "ÂN"), Ids{"o1"});  // the N folds, the Â does not
  EXPECT_TRUE(like_ids(db.conn, "văn ân").empty());
}

TEST(OrderTextIndex, FollowsEveryWriteOfTheText) {
  SyncedDb db;
  insert_orders(db.conn);
  DbConn& c = db.conn;
  struct Step {
    const char* what;
    const char* sql;
  };
  const Step steps[] = {
      {"a text changed", "UPDATE SellOrders SET textSearch = 'hd9 lê văn tám' WHERE orderId = 'o0'"},
      {"a text taken away", "UPDATE SellOrders SET textSearch = NULL WHERE orderId = 'o2'"},
      {"a text given again", "UPDATE SellOrders SET textSearch = 'nguyễn thị ba' WHERE orderId = 'o2'"},
      {"another column changed", "UPDATE SellOrders SET note = 'nguyen' WHERE orderId = 'o1'"},
      {"orders deleted", "DELETE FROM SellOrders WHERE orderId IN ('o3', 'o5')"},
      {"an order without text", "INSERT INTO SellOrders (orderId, shopId) VALUES ('n1', 'S')"},
      {"an order in a rolled-back savepoint",
       "SAVEPOINT s; INSERT INTO SellOrders (orderId, textSearch) VALUES ('r1', 'nguyen'); ROLLBACK TO s; RELEASE s"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(c.exec(step.sql)) << step.what;
    expect_like_answers(c, step.what);
  }
  ASSERT_TRUE(c.exec("DELETE FROM SellOrders"));
  insert_orders(c, 6);  // new orders after every row is gone
  expect_like_answers(c, "rows written again");
}

TEST(OrderTextIndex, SchemaSyncBuildsItAndACopyKeepsIt) {
  SyncedDb db;
  insert_orders(db.conn);
  // A shop from before the index, then one whose index is declared otherwise.
  ASSERT_TRUE(db.conn.exec("DROP TABLE LocalOrderSearch"));
  ASSERT_TRUE(sync_schema(db.conn, db_template().key));
  expect_like_answers(db.conn, "built by the sync");
  ASSERT_TRUE(
      db.conn.exec("DROP TABLE LocalOrderSearch; CREATE VIRTUAL TABLE LocalOrderSearch USING fts5(textSearch)"));
  ASSERT_TRUE(sync_schema(db.conn, db_template().key));
  expect_like_answers(db.conn, "declared otherwise");
  // A second sync keeps it as it is.
  ASSERT_TRUE(sync_schema(db.conn, db_template().key));
  expect_like_answers(db.conn, "synced again");

  // A copy (as a backup takes it, then restored and synced) answers alike
  // and goes on following its writes.
  const auto copy = db.dir.path / "copy.db";
  ASSERT_TRUE(db.conn.exec("DELETE FROM SellOrders WHERE orderId = 'o1'"));
  ASSERT_TRUE(snapshot_export(db.conn, copy, db_template().key));
  auto restored = open_encrypted(copy, db_template().key);
  ASSERT_TRUE(restored);
  ASSERT_TRUE(sync_schema(*restored, db_template().key));
  expect_like_answers(*restored, "restored copy");
  ASSERT_TRUE(restored->exec("UPDATE SellOrders SET textSearch = 'café mới' WHERE orderId = 'o6'"));
  insert_orders(*restored, 1, 2);
  expect_like_answers(*restored, "restored copy written");
}

// Each write of an order's text merges a few of the index's pages, never
// the index's own merge quantum (every 64 leaf pages, up to 64 pages for
// each level, all inside one commit): on a shop's index, whose upper
// levels hold segments of hundreds of pages, a sale in about 64 then wrote
// hundreds of pages more than the others. Counted as the pages each
// commit writes, over an index grown by single writes as a shop's is.
TEST(OrderTextIndex, EachWriteMergesAFewPagesAtMost) {
  SyncedDb db;
  DbConn& c = db.conn;
  auto insert = c.prepare_uncached("INSERT INTO SellOrders (orderId, shopId, textSearch) VALUES (?, 'S', ?)");
  ASSERT_TRUE(insert);
  std::uint64_t seed = 88172645463325252ull;
  const auto word = [&] {
    std::string w;
    for (int k = 0; k < 7; ++k) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      w += "abcdefghiklmnopqrstuvxy0123456789"[seed % 33];
    }
    return w;
  };
  std::vector<int> pages;
  for (int i = 0; i < 1100; ++i) {
    std::string text = "hd" + std::to_string(100000 + i);
    for (int k = 0; k < 30; ++k) text += " " + word();
    int now = 0, most = 0;
    (void)sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_WRITE, &now, &most, 1);
    insert->bind(1, "w" + std::to_string(i));
    insert->bind(2, text);
    ASSERT_TRUE(insert->run());
    (void)sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_WRITE, &now, &most, 1);
    pages.push_back(now);
  }
  std::vector<int> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  const int median = sorted[sorted.size() / 2];
  // A write merging its 32 leaves writes some 100 pages beyond its own (a
  // leaf is a row of the index's data table); the index's own quantum
  // wrote 200-400 here by the 1,024th write.
  EXPECT_LE(sorted.back(), median + 128) << "median " << median;
  // The index is whole and still answers as the LIKE.
  EXPECT_TRUE(c.exec("INSERT INTO LocalOrderSearch (LocalOrderSearch) VALUES ('integrity-check')"));
  for (const char* search : {"hd100123", "hd1014", "abc", "9x"})
    EXPECT_EQ(found_ids(c, search, OrderTextPath::ByRowId), like_ids(c, search)) << search;
}

// The list's summary and page read the trigram index for a text of 3
// characters or more while few orders hold it (by row ids); once many do,
// both test the LIKE on the entries of an index holding the text (the page
// along the time index, sorting only orders of one time; the summary on the
// summary index, no order row read) instead of gathering the matches first.
// A shorter text keeps the LIKE.
TEST(OrderTextIndex, TheListReadsTheIndex) {
  SyncedDb db;
  insert_orders(db.conn);
  struct Case {
    std::string search;
    OrderTextPath path;
    // What the page's plan reads (its keys first: along the time index
    // the page's keys are read from the index alone). (By row ids is the
    // planner's choice on a shop with statistics; this small one has none.)
    const char* plan;
    bool trigrams;  // whether the page and the summary read the trigram index
  };
  const Case cases[] = {{"nguy", OrderTextPath::ByRowId, "LIST SUBQUERY", true},
                        {"ng", OrderTextPath::ByRowId, "SellOrders", false},
                        {"giam 50", OrderTextPath::AlongOrder,
                         "INDEX SellOrders_shopId_kindOfOrder_time_statusOfOrder_textSearch", false}};
  for (const Case& c : cases) {
    if (c.path == OrderTextPath::AlongOrder) {
      auto tx = Transaction::begin(db.conn);
      ASSERT_TRUE(tx);
      for (std::int64_t i = 0; i < kOrderTextFewMatches; ++i)
        ASSERT_TRUE(insert_row(db.conn, "SellOrders",
                               {{"orderId", "m" + std::to_string(i)},
                                {"shopId", kSession.shopId},
                                {"kindOfOrder", 1},
                                {"statusOfOrder", 1},
                                {"time", "2024-12-01T10:00:00.000Z"},
                                {"changeStatusTime", "2024-12-01T10:00:00.000Z"},
                                {"textSearch", "giam 50 " + std::to_string(i)}}));
      ASSERT_TRUE(tx->commit());
    }
    EXPECT_EQ(choose_order_text_path(db.conn, c.search).value_or(OrderTextPath::ByRowId), c.path) << c.search;
    TableStatements statements(db.conn, "SellOrders");
    auto listed = list_sell_orders_v34(db.conn, kSession, {{"textSearch", c.search}});
    ASSERT_TRUE(listed) << c.search;
    const Ids expected = like_ids(db.conn, c.search);
    EXPECT_EQ((*listed)["statisticInfo"]["count"], expected.size()) << c.search;
    EXPECT_EQ((*listed)["orders"].size(), std::min<std::size_t>(expected.size(), 20)) << c.search;
    std::string page;  // the statement of the page's rows
    for (const std::string& sql : statements.sql())
      if (page.empty() && sql.find(" LIMIT ") != std::string::npos) page = sql;
    ASSERT_FALSE(page.empty()) << c.search;
    const std::string plan = query_plan(db.conn, page);
    EXPECT_EQ(plan.find("LocalOrderSearch VIRTUAL TABLE INDEX") != std::string::npos, c.trigrams) << plan;
    EXPECT_NE(plan.find(c.plan), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN SellOrders"), std::string::npos) << plan;
    if (c.path == OrderTextPath::AlongOrder) {  // only the runs of one time are sorted (by row id)
      EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
    }
    for (const std::string& sql : statements.sql()) {
      if (sql.find("GROUP BY") == std::string::npos) continue;
      const std::string grouped = query_plan(db.conn, sql);
      EXPECT_EQ(grouped.find("LocalOrderSearch VIRTUAL TABLE INDEX") != std::string::npos, c.trigrams) << grouped;
      if (!c.trigrams) {
        EXPECT_NE(grouped.find("USING COVERING INDEX SellOrders_shopId_kindOfOrder_statusOfOrder_"), std::string::npos)
            << grouped;
      }
    }
  }
}

}  // namespace
}  // namespace mirel::test
