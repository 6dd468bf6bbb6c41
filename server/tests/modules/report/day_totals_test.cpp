// The kept day totals of sell orders and stock vouchers: equal to a recount
// from the rows after sales, returns, status changes, cancellations, edits,
// deletions and a database that comes back without them or with another
// definition; and the sums read from them equal, byte for byte, the sums of
// the rows for ranges cut anywhere in a day, at any offset.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <random>
#include <string>
#include <vector>

#include "../../backup/backup_tools.hpp"
#include "db_fixture.hpp"
#include "http/readers.hpp"
#include "modules/report/day_total_sums.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "modules/report/kept_line_sums.hpp"
#include "modules/report/profit_report.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/sale_aggregation.hpp"
#include "sales_reports_fixture.hpp"
#include "store/day_totals.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"
#include "text/sql_identifier.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace day_totals_test {

// The kept rows that hold rows, as texts in key order; a kept row left with
// no row must hold only zeros.
std::vector<std::string> kept_rows(DbConn& conn, const DayTotalsTable& t) {
  auto rows = query_json_rows(conn, "SELECT * FROM " + quote_identifier(t.name) + " ORDER BY 1, 2, 3, 4", {});
  EXPECT_TRUE(rows);
  std::vector<std::string> out;
  for (const Json& row : rows ? *rows : std::vector<Json>{}) {
    if (row.value("n", -1) != 0) {
      out.push_back(row.dump());
      continue;
    }
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it.key() != "shopId" && it.key() != "day" && it.key() != "clock" && it.key() != "grp") {
        EXPECT_EQ(it.value(), 0) << row.dump();
      }
  }
  return out;
}

// The kept rows, then the rows of a rebuild from the table's rows.
void expect_equal_to_recount(DbConn& conn) {
  for (const DayTotalsTable* t : report_day_totals_tables()) {
    SCOPED_TRACE(std::string(t->name));
    const std::vector<std::string> kept = kept_rows(conn, *t);
    ASSERT_TRUE(kv_set(conn, "dayTotals:" + std::string(t->name), "stale"));
    ASSERT_TRUE(sync_day_totals(conn, *t));
    EXPECT_EQ(kept, kept_rows(conn, *t));
    EXPECT_FALSE(kept.empty());
  }
}

TEST(DayTotals, EqualARecountThroughEveryChange) {
  SalesShop shop;  // two sales and a return through the routes
  const TJson third =
      shop.created(shop.sale(shop.lan, {shop.line(shop.cake, 3, 2500.5)}, {{"time", "2024-05-05T23:59:59.999Z"}}));
  DbConn conn = open_server_db(*shop.server);
  expect_equal_to_recount(conn);

  // A cancellation and a status change move the order's changeStatusTime.
  const TJson cancel = {
      {"orderId", shop.lan_sale["orderId"]}, {"statusOfOrder", 6}, {"time", "2024-05-07T02:50:00.000Z"}};
  EXPECT_EQ(shop.post("/sellOrder/updateStatus", cancel).value("error", TJson("?")), nullptr);
  const std::string waiting =
      shop.seed_order({{"time", "2024-05-01T10:00:00.000Z"}, {"netAmount", 700}, {"contactId", shop.customer}});
  const TJson moved = shop.post("/sellOrder/updateStatus",
                                {{"orderId", waiting}, {"statusOfOrder", 2}, {"time", "2024-05-07T02:55:00.000Z"}});
  EXPECT_EQ(moved.value("error", TJson("?")), nullptr) << moved.dump();
  expect_equal_to_recount(conn);

  // An edit of amounts, time and shop by any writer; odd values; a deletion.
  shop.set("SellOrders", "orderId", third["orderId"].get<std::string>(),
           Json{{"netAmount", 1e15}, {"time", "2024-04-30T08:00:00.000Z"}});
  shop.set("SellOrders", "orderId", waiting, Json{{"shopId", "another-shop"}, {"moneyPay", 0.25}});
  shop.seed_order({{"time", "2024-05-02"}, {"statusOfOrder", 5}, {"moneyCost", -3}});
  shop.seed_order({{"time", nullptr}, {"statusOfOrder", 5}, {"moneyCost", 4}});
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", shop.lan_sale["orderId"]}}).value("error", TJson("?")), nullptr);
  expect_equal_to_recount(conn);

  // A database that comes back without the tables is built again at start.
  for (const DayTotalsTable* t : report_day_totals_tables()) {
    ASSERT_TRUE(conn.exec("DROP TABLE " + quote_identifier(t->name)));
    ASSERT_TRUE(kv_set(conn, "dayTotals:" + std::string(t->name), "gone"));
  }
  shop.restart();
  expect_equal_to_recount(conn);

  // A restored backup brings its own totals back with its orders.
  const TJson made = shop.post("/local/backup", TJson::object());
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const std::vector<std::string> at_backup = kept_rows(conn, sale_day_totals());
  shop.created(shop.sale(shop.lan, {shop.line(shop.cake, 1, 4000)}, {{"time", "2024-05-03T09:00:00.000Z"}}));
  EXPECT_NE(kept_rows(conn, sale_day_totals()), at_backup);
  conn.close();  // the restore leaves WAL, which no other connection may hold open
  auto h = shop.server->headers(shop.token());
  h.emplace("pin", kFixturePin);
  const std::string file = file_bytes(shop.server->data_dir() / "mirel-exports" / made.value("fileName", ""));
  const TJson restored =
      TestServer::parse(shop.server->client().Post("/local/restore", h, file, "application/octet-stream"));
  ASSERT_EQ(restored, TJson({{"error", nullptr}}));
  DbConn after = open_server_db(*shop.server);
  EXPECT_EQ(kept_rows(after, sale_day_totals()), at_backup);
  expect_equal_to_recount(after);
}

// A shop of orders and vouchers at random instants over 40 days, amounts
// in quarters with some missing, a few rows of every status and type.
struct VariedShop {
  SyncedDb db{Json{{"shopId", "shop-1"}, {"shopName", "S"}}};
  std::mt19937 random{7};

  std::string instant() {
    const std::int64_t base = 1'714'521'600'000;  // 2024-05-01T00:00:00.000Z
    return millis_to_iso_text(base + std::uniform_int_distribution<std::int64_t>(0, 40LL * 86'400'000)(random));
  }
  Json amount() {
    const int v = std::uniform_int_distribution<int>(-5, 20'000)(random);
    return v < 0 ? Json() : Json(v * 312.25);
  }
  VariedShop() {
    for (int i = 0; i < 600; ++i) {
      Json row = {{"shopId", i % 50 == 0 ? "shop-2" : "shop-1"},
                  {"time", instant()},
                  {"changeStatusTime", instant()},
                  {"statusOfOrder", i % 9},
                  {"kindOfOrder", i % 7 == 0 ? -1 : 1}};
      for (std::string_view a : sale_day_totals().amounts) row[std::string(a)] = amount();
      EXPECT_TRUE(insert_row_only(db.conn, "SellOrders", row));
      EXPECT_TRUE(
          insert_row_only(db.conn, "WareHouses",
                          {{"shopId", "shop-1"}, {"time", instant()}, {"type", i % 3}, {"netAmount", amount()}}));
    }
  }
};

// The row statement of the range's sums, grouped, for the integer groups.
std::pair<std::string, std::vector<SqlValue>> row_statement(const DaySumsQuery& q) {
  std::string sql = "SELECT " + quote_identifier(q.table->group) + " AS " + quote_identifier(q.group_alias);
  for (const DaySum& s : q.sums)
    sql += (s.of == DaySum::Of::Rows      ? ", COUNT(*)"
            : s.of == DaySum::Of::Counted ? ", COUNT(" + quote_identifier(s.column) + ")"
                                          : ", SUM(" + quote_identifier(s.column) + ")") +
           " AS " + quote_identifier(s.alias);
  const std::string clock = quote_identifier(q.table->clocks[q.clock]);
  sql += " FROM " + quote_identifier(q.table->source) + " WHERE \"shopId\" = ? AND " + clock + " >= ? AND " + clock +
         " <= ? AND typeof(" + quote_identifier(q.table->group) + ") = 'integer' GROUP BY 1 ORDER BY 1";
  return {sql, {std::string(q.shop_id), std::string(q.start), std::string(q.end)}};
}

// The kept answer equals the rows' answer; where the range holds a whole
// day it comes from the totals (a row statement that answers otherwise is
// never run).
std::string answer(const Result<std::vector<Json>>& rows) {
  EXPECT_TRUE(rows) << (rows ? "" : rows.error().text());
  return rows ? Json(*rows).dump() : "error";
}

void expect_rows_answer(DbConn& conn, const DaySumsQuery& q, bool whole_day) {
  const auto [sql, params] = row_statement(q);
  const std::string rows = answer(query_json_rows(conn, sql, params));
  EXPECT_EQ(answer(day_total_sums(conn, q, sql, params)), rows);
  if (whole_day) {
    EXPECT_EQ(answer(day_total_sums(conn, q, "SELECT 1", {})), rows);
  }
}

TEST(DayTotals, SumsEqualTheRowsForRangesCutAnywhere) {
  VariedShop shop;
  using Of = DaySum::Of;
  std::vector<DaySum> sale_sums = {{"rows", Of::Rows, {}}, {"orders", Of::Counted, "orderId"}};
  for (std::string_view a : sale_day_totals().amounts) sale_sums.push_back({a.data(), Of::Amount, a});
  // Local months at +7, -5:30 and +5:45, cut mid-day, one day, two, none,
  // and the whole span: an edge day mostly inside is its kept row less its
  // part outside. A UTC day, a local day at +7 over two UTC days and ranges
  // inside one day hold no whole day between their edges: their rows.
  struct Range {
    const char* start;
    const char* end;
    bool whole_day;
  };
  const Range ranges[] = {{"2024-04-30T17:00:00.000Z", "2024-05-31T16:59:59.999Z", true},
                          {"2024-05-01T05:30:00.000Z", "2024-06-01T05:29:59.999Z", true},
                          {"2024-05-03T18:15:00.000Z", "2024-05-20T18:14:59.999Z", true},
                          {"2024-05-04T13:07:21.400Z", "2024-05-29T01:00:00.001Z", true},
                          {"2024-05-10T00:00:00.000Z", "2024-05-10T23:59:59.999Z", false},
                          {"2024-05-10T00:00:00.000Z", "2024-05-12T00:00:00.000Z", true},
                          {"2024-05-14T17:00:00.000Z", "2024-05-15T16:59:59.999Z", false},
                          {"2024-05-16T02:00:00.000Z", "2024-05-16T21:30:00.000Z", false},
                          {"2024-05-16T09:00:00.000Z", "2024-05-16T14:00:00.000Z", false},
                          {"2024-05-12T00:00:00.000Z", "2024-05-10T00:00:00.000Z", false},
                          {"2000-01-01T00:00:00.000Z", "2100-01-01T00:00:00.000Z", true}};
  for (const Range& r : ranges)
    for (std::size_t clock : {0u, 1u}) {
      SCOPED_TRACE(std::string(r.start) + " " + r.end + " clock " + std::to_string(clock));
      expect_rows_answer(
          shop.db.conn, {&sale_day_totals(), clock, "shop-1", r.start, r.end, "statusOfOrder", sale_sums}, r.whole_day);
      expect_rows_answer(
          shop.db.conn,
          {&voucher_day_totals(), 0, "shop-1", r.start, r.end, "type", {{"totalNetAmount", Of::Amount, "netAmount"}}},
          r.whole_day);
    }
}

// The dashboard and the profit report answer the same from the day totals
// as from the rows alone (every kept day made odd sends each range back to
// its rows).
TEST(DayTotals, ReportsAnswerAsFromTheRows) {
  VariedShop shop;
  const Session session{.shopId = "shop-1"};
  const std::pair<const char*, const char*> ranges[] = {{"2024-04-30T17:00:00.000Z", "2024-05-31T16:59:59.999Z"},
                                                        {"2024-05-03T18:15:00.000Z", "2024-05-20T18:14:59.999Z"},
                                                        {"2024-05-04T13:07:21.400Z", "2024-06-29T01:00:00.001Z"}};
  const auto answers = [&] {
    std::vector<std::string> out;
    for (const auto& [start, end] : ranges) {
      QueryParams q;
      for (const auto& [k, v] : {std::pair<std::string, std::string>{"startTime", start}, {"endTime", end}}) {
        q.first.emplace(k, v);
        q.all.emplace_back(k, v);
      }
      auto overview = shop_overview(shop.db.conn, session, *read_shop_overview_query(q));
      out.push_back(overview ? overview->dump() : overview.error().text());
      for (const char* time_type : {"time", "changeStatusTime"}) {
        QueryParams typed = q;
        typed.first.emplace("timeType", time_type);
        typed.all.emplace_back("timeType", time_type);
        auto profit = profit_report(shop.db.conn, session, *read_profit_report_query(typed));
        out.push_back(profit ? profit->dump() : profit.error().text());
      }
    }
    return out;
  };
  const std::vector<std::string> kept = answers();
  for (const DayTotalsTable* t : report_day_totals_tables())
    ASSERT_TRUE(shop.db.conn.exec("UPDATE " + quote_identifier(t->name) + " SET \"odd\" = 1"));
  EXPECT_EQ(kept, answers());
  EXPECT_NE(kept.front().find("\"warehouseMoneyImport\""), std::string::npos);
}

// An amount the totals cannot carry exactly (a fraction, or a sum past 2^52)
// sends the range back to its rows: 0.1 + 0.2 summed in another order would
// not give the rows' double.
TEST(DayTotals, OddAmountsAreSummedFromTheRows) {
  VariedShop shop;
  const DaySumsQuery q{&sale_day_totals(),
                       0,
                       "shop-1",
                       "2024-04-30T17:00:00.000Z",
                       "2024-05-31T16:59:59.999Z",
                       "statusOfOrder",
                       {{"netAmount", DaySum::Of::Amount, "netAmount"}}};
  const std::string row_sql = "SELECT 'from the rows' AS \"netAmount\"";
  EXPECT_NE(answer(day_total_sums(shop.db.conn, q, row_sql, {})), R"([{"netAmount":"from the rows"}])");
  for (const char* odd : {"0.1", "4e15", "'abc'", "X'00'"}) {
    SCOPED_TRACE(odd);
    ASSERT_TRUE(shop.db.conn.exec(std::string("INSERT INTO \"SellOrders\" (\"orderId\", \"shopId\", \"time\", "
                                              "\"statusOfOrder\", \"netAmount\") VALUES ('odd', 'shop-1', "
                                              "'2024-05-15T12:00:00.000Z', 5, ") +
                                  odd + ")"));
    EXPECT_EQ(answer(day_total_sums(shop.db.conn, q, row_sql, {})), R"([{"netAmount":"from the rows"}])");
    ASSERT_TRUE(shop.db.conn.exec("DELETE FROM \"SellOrders\" WHERE \"orderId\" = 'odd'"));
  }
  EXPECT_NE(answer(day_total_sums(shop.db.conn, q, row_sql, {})), R"([{"netAmount":"from the rows"}])");
}

// Rows in an edge day's part outside the range are taken off its kept row
// as their triggers added them: an odd amount there (whose row is odd) and
// a status of its own there (whose group must vanish) leave the answer the
// rows', still from the totals; an odd amount inside sends it to the rows.
TEST(DayTotals, RowsOutsideTheRangeAreTakenOffTheirDay) {
  VariedShop shop;
  using Of = DaySum::Of;
  std::vector<DaySum> sums = {{"rows", Of::Rows, {}}, {"orders", Of::Counted, "orderId"}};
  for (std::string_view a : sale_day_totals().amounts) sums.push_back({a.data(), Of::Amount, a});
  const auto add = [&](const char* id, const char* time, int status, const char* net) {
    ASSERT_TRUE(shop.db.conn.exec(fmt::format(
        R"(INSERT INTO "SellOrders" ("orderId", "shopId", "time", "changeStatusTime", "statusOfOrder", "netAmount") )"
        R"(VALUES ('{}', 'shop-1', '{}', '{}', {}, {}))",
        id, time, time, status, net)));
  };
  // Outside the local month at +7 (which ends at 16:59:59.999 UTC), inside
  // its last UTC day; and around two local days at +7.
  add("odd-after", "2024-05-31T20:00:00.000Z", 5, "0.1");
  add("text-after", "2024-05-31T17:00:00.000Z", 3, "'abc'");
  add("only-after", "2024-05-31T23:59:59.999Z", 42, "250.5");
  add("only-before", "2024-05-14T16:59:59.999Z", 43, "8.0");
  add("zero-after", "2024-05-15T17:00:00.000Z", 44, "NULL");
  for (const auto& [start, end] : {std::pair{"2024-04-30T17:00:00.000Z", "2024-05-31T16:59:59.999Z"},
                                   std::pair{"2024-05-13T17:00:00.000Z", "2024-05-15T16:59:59.999Z"}})
    for (std::size_t clock : {0u, 1u}) {
      SCOPED_TRACE(std::string(start) + " " + end + " clock " + std::to_string(clock));
      const DaySumsQuery q{&sale_day_totals(), clock, "shop-1", start, end, "statusOfOrder", sums};
      const auto [sql, params] = row_statement(q);
      const std::string rows = answer(query_json_rows(shop.db.conn, sql, params));
      EXPECT_EQ(answer(day_total_sums(shop.db.conn, q, "SELECT 1", {})), rows);
    }
  add("odd-inside", "2024-05-31T16:00:00.000Z", 5, "0.1");
  const DaySumsQuery q{&sale_day_totals(), 0, "shop-1", "2024-04-30T17:00:00.000Z", "2024-05-31T16:59:59.999Z",
                       "statusOfOrder", sums};
  auto kept = kept_day_total_sums(shop.db.conn, q);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->has_value());
}

// The kept line sums per product and per line employee, in key order, as
// texts.
std::vector<std::string> kept_line_rows(DbConn& conn) {
  std::vector<std::string> out;
  for (const char* table : {"LocalKeptLineSums", "LocalKeptEmployeeLineSums"}) {
    auto rows = query_json_rows(conn, fmt::format(R"(SELECT * FROM "{}" ORDER BY 1, 2, 3, 4, 5)", table), {});
    EXPECT_TRUE(rows);
    EXPECT_FALSE(rows && rows->empty()) << table;
    for (const Json& row : rows ? *rows : std::vector<Json>{}) out.push_back(row.dump());
    out.emplace_back("--");
  }
  return out;
}

void expect_kept_lines_equal_to_recount(DbConn& conn) {
  const std::vector<std::string> kept = kept_line_rows(conn);
  for (const char* table : {"LocalKeptLineSums", "LocalKeptEmployeeLineSums"})
    ASSERT_TRUE(kv_set(conn, std::string("keptLineSums:") + table, "stale"));
  ASSERT_TRUE(sync_kept_line_sums(conn));
  ASSERT_TRUE(sync_kept_employee_line_sums(conn));
  EXPECT_EQ(kept, kept_line_rows(conn));
}

// Sales and a return through the routes, then lines written straight: into
// one row and out of it again, through the statuses 2 -> 5 -> 7 -> 2, moved
// to another day and product, the newest line of a row edited and deleted
// (its row's newest creation time read again), odd values, a whole order
// deleted.
TEST(KeptLineSums, EqualARecountThroughEveryChange) {
  SalesShop shop;
  DbConn conn = open_server_db(*shop.server);
  expect_kept_lines_equal_to_recount(conn);
  const auto line = [&](const std::string& id, const std::string& values) {
    ASSERT_TRUE(conn.exec(R"(INSERT INTO "SellLines" ("orderLineId", "shopId", "productId", "orderStatus", )"
                          R"("kindOfOrder", "time", "createdAt", "quantity", "netAmount", "moneyProfit", )"
                          R"("employeeId") VALUES (')" +
                          id + "', " + values + ", " + (id[0] == 'b' ? "NULL" : "'e" + id.substr(0, 1) + "'") + ")"));
  };
  const std::string shop_id = "'" + shop.session.shopId + "'";
  line("a1", shop_id + ", 'pA', 5, 1, '2024-05-10T01:00:00.000Z', '2024-05-10T01:00:00.000Z', 0.1, 1000.3, 1.0 / 3");
  line("a2", shop_id + ", 'pA', 5, 1, '2024-05-10T09:00:00.000Z', '2024-05-10T09:00:00.000Z', 0.2, -0.7, NULL");
  line("a3", shop_id + ", 'pA', 5, 1, '2024-05-10T23:00:00.000Z', '2024-05-09T00:00:00.000Z', 2, 1e12, -1e-2");
  line("b1", shop_id + ", NULL, 7, NULL, '2024-05-11T00:00:00.000Z', NULL, -0.0, 0.000244140625, 5e-5");
  line("b2", shop_id + ", 'pB', 7, -1, '2024-05-11T05:00:00.000Z', 12, 'abc', 1e300, 1");
  line("c1", shop_id + ", 'pC', 2, 1, '2024-05-12T05:00:00.000Z', '2024-05-12T05:00:00.000Z', 3.25, 7.5, 1.5");
  expect_kept_lines_equal_to_recount(conn);
  for (const char* status : {"5", "7", "2", "7"}) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(conn.exec(std::string(R"(UPDATE "SellLines" SET "orderStatus" = )") + status +
                          R"( WHERE "orderLineId" = 'c1')"));
    expect_kept_lines_equal_to_recount(conn);
  }
  const char* edits[] = {
      R"(UPDATE "SellLines" SET "netAmount" = 2.5 WHERE "orderLineId" = 'a2')",  // the newest line, in place
      R"(UPDATE "SellLines" SET "createdAt" = '2024-05-10T10:00:00.000Z' WHERE "orderLineId" = 'a2')",
      R"(UPDATE "SellLines" SET "time" = '2024-05-12T08:00:00.000Z' WHERE "orderLineId" = 'a2')",
      R"(UPDATE "SellLines" SET "productId" = 'pC' WHERE "orderLineId" = 'a1')",
      R"(UPDATE "SellLines" SET "employeeId" = 'ec' WHERE "orderLineId" = 'a2')",
      R"(UPDATE "SellLines" SET "employeeId" = 12 WHERE "orderLineId" = 'a3')",
      R"(UPDATE "SellLines" SET "employeeId" = 'ea' WHERE "orderLineId" = 'a3')",
      R"(UPDATE "SellLines" SET "createdAt" = '2024-05-01T00:00:00.000Z' WHERE "orderLineId" = 'a3')",
      R"(UPDATE "SellLines" SET "quantity" = 1e-9, "kindOfOrder" = 2 WHERE "orderLineId" = 'c1')",
      R"(UPDATE "SellLines" SET "quantity" = 0.5 WHERE "orderLineId" = 'c1')",
      R"(UPDATE "SellLines" SET "shopId" = 'another' WHERE "orderLineId" = 'b1')",
      R"(DELETE FROM "SellLines" WHERE "orderLineId" IN ('b2', 'a1'))",
  };
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    ASSERT_TRUE(conn.exec(edit));
    expect_kept_lines_equal_to_recount(conn);
  }
  const TJson cancel = {
      {"orderId", shop.lan_sale["orderId"]}, {"statusOfOrder", 6}, {"time", "2024-05-07T02:50:00.000Z"}};
  EXPECT_EQ(shop.post("/sellOrder/updateStatus", cancel).value("error", TJson("?")), nullptr);
  expect_kept_lines_equal_to_recount(conn);
  EXPECT_EQ(shop.del("/sellOrder/delete", {{"orderId", shop.lan_sale["orderId"]}}).value("error", TJson("?")), nullptr);
  expect_kept_lines_equal_to_recount(conn);
  // The rows kept for the shop's sale and return through the routes.
  EXPECT_EQ(query_json_rows(conn, R"(SELECT "orderStatus", "kindOfOrder", "n" FROM "LocalKeptLineSums" )"
                                  R"(WHERE "time" = '2024-05-07' ORDER BY 1, 2)", {})
                .value()
                .size(),
            2u);
}

}  // namespace day_totals_test
