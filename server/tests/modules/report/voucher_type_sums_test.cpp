// The dashboard's stock-voucher sums per type must be what the grouped
// statement over the vouchers gives, to the last bit. Fractions of mixed
// magnitudes that the kept day totals cannot carry send the range to the
// covering index, read in its own order and added exactly; values the exact
// sums cannot take (a text, a blob, a tiny or huge amount) or a sum at a
// rounding midpoint send it to the statement.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/stock_movement_sums.hpp"
#include "modules/report/time_filters.hpp"
#include "modules/report/voucher_type_sums.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kRowSql =
    R"(SELECT "type", SUM("netAmount") AS "totalNetAmount" FROM "WareHouses" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type")";

// 600 vouchers of S1 over June (some at one time), types 0, 1, 2 and null,
// amounts of mixed magnitudes and signs (fractions the day totals cannot
// carry), some null; and S2's.
void seed(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) )"
      R"(INSERT INTO "WareHouses" ("warehouseId", "shopId", "type", "netAmount", "time") )"
      R"(SELECT 'w' || i, CASE WHEN i % 29 = 0 THEN 'S2' ELSE 'S1' END, )"
      R"(CASE WHEN i % 23 = 0 THEN NULL ELSE i % 3 END, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN )"
      R"(1e-2 WHEN 2 THEN 1e6 ELSE -3e3 END) END, )"
      R"('2024-06-' || printf('%02d', 1 + i % 30) || 'T' || printf('%02d', (i * 5) % 24) || ':00:00.000Z' FROM n)"));
}

struct Range {
  const char* start;
  const char* end;
};
// A local month at +7 (edges cut mid-day), the month from midnight, a
// range inside one day.
constexpr Range kRanges[] = {{"2024-06-03T17:00:00.000Z", "2024-06-27T16:59:59.999Z"},
                             {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"},
                             {"2024-06-10T01:00:00.000Z", "2024-06-10T20:00:00.000Z"}};

// The statement's rows of integer types, as the dashboard takes them.
std::string former(DbConn& conn, const Range& r) {
  std::vector<Json> all =
      query_json_rows(conn, kRowSql, {std::string("S1"), std::string(r.start), std::string(r.end)}).value();
  Json rows = Json::array();
  for (Json& row : all)
    if (row["type"].is_number_integer()) rows.push_back(std::move(row));
  return rows.dump();
}

std::string sums(DbConn& conn, const Range& r) {
  std::vector<Json> all = voucher_type_sums(conn, "S1", r.start, r.end, kRowSql).value();
  Json rows = Json::array();
  for (Json& row : all)
    if (row["type"].is_number_integer()) rows.push_back(std::move(row));
  return rows.dump();
}

TEST(VoucherTypeSums, FractionsAreSummedExactlyFromTheCoveringIndex) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.start);
    std::vector<std::string> statements;
    std::string got;
    statements = traced_statements(db.conn, [&] { got = sums(db.conn, r); });
    EXPECT_EQ(got, former(db.conn, r));
    // Not the statement over the rows: the index, on its condition.
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.back().find("GROUP BY"), std::string::npos) << statements.back();
    EXPECT_NE(query_plan(db.conn, statements.back())
                  .find(std::string("SEARCH WareHouses USING COVERING INDEX ") + std::string(kVoucherTypeSumsIndexName) +
                        " (shopId=? AND time>? AND time<?)"),
              std::string::npos)
        << query_plan(db.conn, statements.back());
  }
  // No other statement over a range of vouchers reads the index.
  EXPECT_EQ(query_plan(db.conn, kRowSql).find("WareHouses_sums_"), std::string::npos);
  EXPECT_EQ(query_plan(db.conn, R"(SELECT "type", "netAmount", "warehouseId" FROM "WareHouses" WHERE "shopId" = ? )"
                                R"(AND "time" >= ? AND "time" <= ? ORDER BY "time")")
                .find("WareHouses_sums_"),
            std::string::npos);
}

TEST(VoucherTypeSums, ValuesTheExactSumsCannotTakeGoToTheStatement) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  // 2^39 + 2^-14, the midpoint of two doubles, over nineteen values.
  std::string midpoint = "(549755813888.0), (0.00030517578125), (-0.000244140625)";
  for (int i = 0; i < 8; ++i) midpoint += ", (1.0), (-1.0)";
  const struct {
    const char* what;
    std::string amounts;
  } odd[] = {{"a text", "('abc')"}, {"a blob", "(X'00')"}, {"a tiny value", "(1e-9)"},
             {"a huge value", "(2e12)"}, {"a midpoint", midpoint}};
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.conn.exec(
        R"(INSERT INTO "WareHouses" ("warehouseId", "shopId", "type", "netAmount", "time") )"
        R"(SELECT 'odd' || row_number() OVER (), 'S1', 4, column1, '2024-06-15T12:00:00.000Z' FROM (VALUES )" +
        c.amounts + ")"));
    for (const Range& r : kRanges) {
      EXPECT_EQ(sums(db.conn, r), former(db.conn, r)) << r.start;
      if (&r == &kRanges[2]) continue;  // the range that does not hold June 15th
      EXPECT_FALSE(voucher_type_sums_from_index(db.conn, "S1", r.start, r.end).value().has_value()) << r.start;
    }
    ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "WareHouses" WHERE "warehouseId" LIKE 'odd%')"));
  }
}

}  // namespace

// The stock movement report and chart must answer what their grouped
// statements over the vouchers give, to the last bit and in their row order,
// though they read the vouchers' covering index in its own order and add
// exactly: fractions of mixed magnitudes, null types, actions and amounts,
// ranges cut mid-day, every chart bucket at two offsets; and a value the
// exact sums cannot take (a text, a blob, a tiny or huge amount, an odd
// kind) sends the range to the statement.
namespace stock_movement_sums_test {

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kGroupsSql =
    R"(SELECT "type" AS "type", "action" AS "action", SUM("netAmount") AS "totalNetAmount", COUNT(*) AS "totalTurn")"
    R"( FROM "WareHouses" WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type", "action")";

// 700 vouchers of S1 over June (several at one time), types 1, 2 and null,
// actions 0-3 and null, amounts of mixed magnitudes and signs, some null;
// and S2's.
void seed(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 699) )"
      R"(INSERT INTO "WareHouses" ("warehouseId", "shopId", "type", "action", "netAmount", "time") )"
      R"(SELECT 'w' || i, CASE WHEN i % 29 = 0 THEN 'S2' ELSE 'S1' END, )"
      R"(CASE WHEN i % 23 = 0 THEN NULL ELSE 1 + i % 2 END, CASE WHEN i % 19 = 0 THEN NULL ELSE i % 4 END, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN )"
      R"(1e-2 WHEN 2 THEN 1e6 ELSE -3e3 END) END, )"
      R"('2024-06-' || printf('%02d', 1 + i % 30) || 'T' || printf('%02d', (i * 5) % 24) || ':00:00.000Z' FROM n)"));
}

// A local month at +7 (edges cut mid-day), the month from midnight, a range
// inside one day, a range past every voucher.
const ReportTimeRange kRanges[] = {{"2024-06-03T17:00:00.000Z", "2024-06-27T16:59:59.999Z"},
                                       {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"},
                                       {"2024-06-10T01:00:00.000Z", "2024-06-10T20:00:00.000Z"},
                                       {"2025-01-01T00:00:00.000Z", "2025-01-31T00:00:00.000Z"},
                                       {"2024-01-01T00:00:00.000Z", "2025-12-31T23:59:59.999Z"}};
constexpr const char* kIntervals[] = {"day", "month", "hour", "weekday", "monthday"};
constexpr double kOffsets[] = {-7, 5.5, 0, 30};

const Session kShop{"S1", "owner"};

std::string report(DbConn& conn, const ReportTimeRange& r) { return stock_movement_report(conn, kShop, r).value().dump(); }

std::string statement_report(DbConn& conn, const ReportTimeRange& r) {
  return Json{{"data", query_json_rows(conn, kGroupsSql, {std::string("S1"), r.start, r.end}).value()}}.dump();
}

std::string chart(DbConn& conn, const AmountChartQuery& q) { return stock_movement_chart(conn, kShop, q).value().dump(); }

std::string statement_chart(DbConn& conn, const AmountChartQuery& q) {
  return report_amount_chart(conn, "S1", q, "WareHouses", "netAmount", "totalNetAmount").value().dump();
}

// Every range, and for the chart every bucket at both offsets, against the
// statements.
void expect_statements_answers(DbConn& conn) {
  for (const ReportTimeRange& r : kRanges) {
    SCOPED_TRACE(r.start);
    EXPECT_EQ(report(conn, r), statement_report(conn, r));
    for (const char* interval : kIntervals)
      for (double offset : kOffsets) {
        const AmountChartQuery q{r, offset, interval};
        EXPECT_EQ(chart(conn, q), statement_chart(conn, q)) << interval << " " << offset;
      }
  }
}

TEST(StockMovementSums, FractionsAreSummedExactlyFromTheCoveringIndex) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  expect_statements_answers(db.conn);
  const ReportTimeRange& month = kRanges[0];
  const auto groups = stock_movement_groups_from_index(db.conn, "S1", month.start, month.end).value();
  ASSERT_TRUE(groups.has_value());
  EXPECT_GT(groups->size(), 8u);  // null type and action groups among them
  ASSERT_TRUE(stock_movement_buckets_from_index(db.conn, "S1", month.start, month.end, "day", -7).value().has_value());
  // Both read the index alone, on its condition.
  for (const auto& work : {std::function<void()>([&] { (void)report(db.conn, month); }),
                           std::function<void()>([&] { (void)chart(db.conn, {month, -7, "day"}); })}) {
    const std::vector<std::string> statements = traced_statements(db.conn, work);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_NE(query_plan(db.conn, statements[0])
                  .find(std::string("SEARCH WareHouses USING COVERING INDEX ") + std::string(kVoucherTypeSumsIndexName) +
                        " (shopId=? AND time>? AND time<?)"),
              std::string::npos)
        << query_plan(db.conn, statements[0]);
  }
}

TEST(StockMovementSums, ValuesTheExactSumsCannotTakeGoToTheStatement) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  // 2^39 + 2^-14, the midpoint of two doubles, over nineteen values.
  std::string midpoint = "(549755813888.0, 4, 9), (0.00030517578125, 4, 9), (-0.000244140625, 4, 9)";
  for (int i = 0; i < 8; ++i) midpoint += ", (1.0, 4, 9), (-1.0, 4, 9)";
  const struct {
    const char* what;
    std::string values;  // (netAmount, type, action)
  } odd[] = {{"a text amount", "('abc', 4, 9)"}, {"a blob amount", "(X'00', 4, 9)"},
             {"a tiny amount", "(1e-9, 4, 9)"},   {"a huge amount", "(2e12, 4, 9)"},
             {"a text type", "(5.0, 'x', 1)"},    {"a fractional action", "(5.0, 1, 1.5)"},
             {"a midpoint", midpoint}};
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.conn.exec(
        R"(INSERT INTO "WareHouses" ("warehouseId", "shopId", "netAmount", "type", "action", "time") )"
        R"(SELECT 'odd' || row_number() OVER (), 'S1', column1, column2, column3, '2024-06-15T12:00:00.000Z' )"
        R"(FROM (VALUES )" + c.values + ")"));
    expect_statements_answers(db.conn);
    const ReportTimeRange& month = kRanges[0];
    EXPECT_FALSE(stock_movement_groups_from_index(db.conn, "S1", month.start, month.end).value().has_value());
    ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "WareHouses" WHERE "warehouseId" LIKE 'odd%')"));
  }
  // Times of other forms go to the statement's own bucket expression: one
  // that reads as no date buckets as null, one without "T" or "Z", a day the
  // month lacks, one of a canonical time's minute but no canonical seconds;
  // and canonical ones across a year's and a leap month's end.
  ASSERT_TRUE(db.conn.exec(R"(INSERT INTO "WareHouses" ("warehouseId", "shopId", "netAmount", "type", "time") VALUES )"
                           R"(('late', 'S1', 2.5, 1, '2024-06-15T12:00:00.000Zjunk'), )"
                           R"(('plain', 'S1', 1.5, 1, '2024-06-15 23:30:00'), ('feb30', 'S1', 0.5, 2, '2024-02-30T20:00:00.000Z'), )"
                           R"(('eve', 'S1', 3.25, 1, '2024-12-31T20:00:00.000Z'), ('leap', 'S1', 4.0, 1, '2024-02-29T23:30:00.000Z'), )"
                           R"(('dawn', 'S1', 5.0, 2, '2025-01-01T00:10:00.000Z'), )"
                           R"(('dawn2', 'S1', 6.0, 2, '2025-01-01T00:10:7x.000Z'))"));
  expect_statements_answers(db.conn);
}

}  // namespace

}  // namespace stock_movement_sums_test
