// The grouped purchase reports read their lines or documents once: each page
// and its totals must be exactly what the former pair of statements gave,
// ties and paging included, on integral and on fractional amounts, with null
// products, groups and categories, and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "query_plan.hpp"
#include "modules/report/import_report.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/record_lookups.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Shares the shop id 'S1' with the rows the seeds write; each import_report call in these tests
// runs as this session.
const Session kOwner{"S1", "owner"};

// Fills one shop with rows whose keys and amounts follow from the row number by remainders, so
// ties, nulls and returns repeat predictably. `extra` is added to the amounts: 0.0 keeps them
// whole, 0.1 makes them fractions whose sums round. The ids are fixed, so a database takes this
// seed once. ASSERT_TRUE returns from this function alone; a caller goes on after a failed insert.
void seed(DbConn& conn, double extra) {
  // Products run from p0 to p39 while the lines below name p0 to p44, so lines of p40 to p44 find
  // no product row. p6 has no group (6 % 3 = 0) but category cat2; p5 has group g5 but no
  // category.
  const std::string products =
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) )"
      R"(INSERT INTO "Products" ("productId", "shopId", "productName", "groupId", "categoryId", "active") )"
      R"(SELECT 'p' || i, 'S1', 'SP ' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'g' || (i % 7) END, )"
      R"(CASE WHEN i % 5 = 0 THEN NULL ELSE 'cat' || (i % 4) END, 1 FROM n)";
  const std::string lines = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499) )"
      R"(INSERT INTO "ImportLines" ("lineId", "orderId", "shopId", "productId", "employeeId", "contactId", "status", )"
      R"("kindOfOrder", "quantity", "netAmount", "time", "createdAt") )"
      R"(SELECT 'l' || i, 'o' || (i / 2), 'S1', CASE WHEN i % 41 = 0 THEN NULL ELSE 'p' || (i % 45) END, 'e' || (i % 3), )"
      R"('s' || (i % 6), CASE WHEN i % 6 = 0 THEN 7 ELSE 1 END, CASE WHEN i % 6 = 0 THEN -1 ELSE 1 END, )"
      R"(1 + i % 3 + {0}, 1000 * (i % 4) + {0}, '2024-06-' || printf('%02d', 1 + i % 28) || 'T10:00:00.000Z', )"
      R"('2024-06-0' || (1 + i % 5) || 'T00:00:00.000Z' FROM n)",
      extra);
  // Null employees (each 11th order) and null contacts (each 13th) make a null group for both
  // order actors. Contacts s0 to s26 and the null one give 28 supplier groups, against four for
  // the employees.
  const std::string orders = fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 249) )"
      R"(INSERT INTO "ImportOrders" ("orderId", "shopId", "employeeId", "contactId", "status", "kindOfOrder", )"
      R"("noProduct", "noQuantity", "netAmount", "moneyPay", "time", "createdAt") )"
      R"(SELECT 'o' || i, 'S1', CASE WHEN i % 11 = 0 THEN NULL ELSE 'e' || (i % 3) END, )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE 's' || (i % 27) END, CASE WHEN i % 6 = 0 THEN 7 ELSE 1 END, )"
      R"(CASE WHEN i % 6 = 0 THEN -1 ELSE 1 END, 2, 3 + i % 2 + {0}, 4000 * (i % 3) + {0}, 1000 * (i % 2) + {0}, )"
      R"('2024-06-' || printf('%02d', 1 + i % 28) || 'T10:00:00.000Z', '2024-06-0' || (1 + i % 4) || 'T00:00:00.000Z' FROM n)",
      extra);
  ASSERT_TRUE(conn.exec(products)) << "products";
  ASSERT_TRUE(conn.exec(lines)) << "lines";
  ASSERT_TRUE(conn.exec(orders)) << "orders";
}

// Five placeholders, bound by position: shop, range start, range end, then exactly two statuses.
// Whoever runs a former statement must supply the values in this order and number.
constexpr std::string_view kWhere =
    R"( WHERE (t."shopId" = ?) AND (t."time" >= ? AND t."time" <= ?) AND (t."status" IN (?,?)))";
// The left join keeps lines whose product is null or unknown. Matching the shop as well keeps
// another shop's product from lending its group or category: such a line gets nulls for both.
constexpr std::string_view kJoin =
    R"( FROM "ImportLines" t LEFT JOIN "Products" p ON p."productId" = t."productId" AND p."shopId" = t."shopId")";

// The aliases are the names the tests pass as `sort_by`, so the ORDER BY terms can refer to them.
std::string line_sums() {
  return fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount")", signed_sum("quantity"), signed_sum("netAmount"));
}

// The former statements of an actor: the page's SELECT, its ORDER BY, the totals.
std::vector<std::string> former_statements(const ImportReportQuery& q) {
  const std::string term = quoted_order_term(q.sort_by, q.sort_type);
  if (q.actor == "product") {
    const std::string sums = fmt::format(
        R"(SUM(t."quantity" * {0}) AS "totalImportQuantity", SUM(t."quantity" * {1}) AS "totalReturnQuantity", )"
        R"(SUM(t."netAmount" * {0}) AS "totalImportNetAmount", SUM(t."netAmount" * {1}) AS "totalReturnNetAmount", )"
        R"({2}, MAX(t."createdAt") AS "maxCreatedAt")",
        kSaleFlagSql, kReturnFlagSql, line_sums());
    // COUNT(DISTINCT) skips nulls while GROUP BY makes a group of them. Over the first seed the
    // pages hold 46 product groups, p0 to p44 and the null one, yet totalGroupBy is 45; the report
    // has to give that same number.
    return {fmt::format(R"(SELECT {}, t."productId" AS "productId" FROM "ImportLines" t{} GROUP BY t."productId")", sums, kWhere),
            term + R"(, "maxCreatedAt" DESC)",
            fmt::format(R"(SELECT {}, COUNT(DISTINCT t."productId") AS "totalGroupBy" FROM "ImportLines" t{})", sums, kWhere)};
  }
  if (q.actor == "productGroup" || q.actor == "category") {
    // A line whose product has no group, or no row, falls back to its productId and so forms a
    // group per product. A category has no such fallback: those lines share one null category.
    const bool groups = q.actor == "productGroup";
    const std::string key = groups ? R"(COALESCE(p."groupId", t."productId"))" : R"(p."categoryId")";
    const std::string grouped_term = fmt::format(R"("{}" {} NULLS LAST)", q.sort_by, q.sort_type);
    // The null category is counted, unlike the null product: MAX of the IS NULL test adds 1 when
    // some line lacks a category. With cat0 to cat3 and uncategorised lines that is 4 + 1 = 5.
    // COALESCE covers a range without lines, where MAX is null and would turn the whole sum null.
    const std::string count = groups ? fmt::format("COUNT(DISTINCT {})", key)
                                     : R"(COUNT(DISTINCT p."categoryId") + COALESCE(MAX(p."categoryId" IS NULL), 0))";
    // Categories select no maxCreatedAt and sort by the chosen sum alone, so equal sums come in
    // whatever order SQLite yields the groups, and the report must match that order too.
    return {fmt::format(R"(SELECT {} AS "{}", {}{}{}{} GROUP BY {})", key, groups ? "groupId" : "categoryId", line_sums(),
                        groups ? R"(, MAX(t."createdAt") AS "maxCreatedAt")" : "", kJoin, kWhere, key),
            groups ? grouped_term + R"(, MAX(t."createdAt") DESC)" : grouped_term,
            fmt::format(R"(SELECT {}, {} AS "totalGroupBy"{}{})", line_sums(), count, kJoin, kWhere)};
  }
  const std::string column = q.actor == "employee" ? "employeeId" : "contactId";
  // COUNT skips nulls, so counting employeeId gives the group without an employee a totalOrder of
  // 0, however many orders it holds. The supplier counts orderId instead, so orders without a
  // contact are still counted.
  const std::string sums = fmt::format(
      R"(COUNT(t."{}") AS "totalOrder", {} AS "totalQuantity", {} AS "totalNetAmount", {} AS "totalMoneyPay", )"
      R"(SUM((t."netAmount" - t."moneyPay") * {}) AS "totalMoneyRemain", MAX(t."createdAt") AS "maxCreatedAt")",
      q.actor == "employee" ? "employeeId" : "orderId", signed_sum("noQuantity"), signed_sum("netAmount"),
      signed_sum("moneyPay"), kOrderSignSql);
  return {fmt::format(R"(SELECT {0}, t."{1}" AS "{1}" FROM "ImportOrders" t{2} GROUP BY t."{1}")", sums, column, kWhere),
          term + R"(, "maxCreatedAt" DESC)",
          fmt::format(R"(SELECT {0}, COUNT(DISTINCT t."{1}") AS "totalGroupBy" FROM "ImportOrders" t{2})", sums, column,
                      kWhere)};
}

TEST(ImportReportPages, OnePassAnswersWhatTheFormerStatementsAnswer) {
  // Bound to the placeholders of kWhere in their order; the same range and statuses are set on the
  // query below, and the two must be changed together.
  const std::vector<SqlValue> values = {SqlValue{std::string("S1")}, SqlValue{std::string("2024-06-01T00:00:00.000Z")},
                                        SqlValue{std::string("2024-06-30T23:59:59.999Z")}, SqlValue{std::int64_t{1}},
                                        SqlValue{std::int64_t{7}}};
  // Whole amounts add up exactly; with 0.1 added, the last digits of a sum can depend on the order
  // of addition, which the text comparison would show.
  for (const double extra : {0.0, 0.1}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed(db.conn, extra);
    for (const char* actor : {"product", "productGroup", "category", "employee", "supplier"}) {
      for (const char* sort : {"totalQuantity", "totalNetAmount"}) {
        for (const std::int64_t page : {0, 1, 2}) {
          ImportReportQuery q;
          q.actor = actor;
          q.filter = Json::object();
          q.page = page;
          // Only the middle page sorts ascending, so both directions are covered without doubling
          // the runs.
          q.sort_type = page == 1 ? "ASC" : "DESC";
          q.sort_by = sort;
          q.range = {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"};
          q.statuses = {1, 7};
          auto got = import_report(db.conn, kOwner, q);
          ASSERT_TRUE(got) << actor << ": " << got.error().text();
          const auto former = former_statements(q);
          auto rows = query_json_rows(db.conn, former[0] + " ORDER BY " + former[1] + page_limit_clause(page), values);
          ASSERT_TRUE(rows);
          const std::string where = fmt::format("{} {} {} page {} extra {}", actor, sort, q.sort_type, page, extra);
          // A product group's row also names its representative product:
          // compare the former columns.
          Json shown = Json::array();
          // The first former row supplies the column names to compare. If the former page is empty
          // there are no names, and a row the report still returns becomes an empty object, which
          // fails the comparison.
          const Json first = rows->empty() ? Json::object() : rows->front();
          for (const Json& row : (*got)["result"]) {
            Json former_columns = Json::object();
            for (const auto& [key, value] : first.items())
              former_columns[key] = row.value(key, Json());
            shown.push_back(std::move(former_columns));
          }
          // Comparing the dumped text checks the order of rows, nulls and the digits of numbers in
          // one go.
          EXPECT_EQ(shown.dump(), Json(*rows).dump()) << where;
          // Guards against a comparison of two empty pages that would pass without testing
          // anything; the smallest case, the employees, has four groups.
          if (page == 0) {
            EXPECT_GE(rows->size(), 3u) << where;
          }
          // Totals belong to the first page alone; later pages must carry a null total.
          if (page != 0) {
            EXPECT_TRUE((*got)["total"].is_null()) << where;
            continue;
          }
          // The group and category reports give 0 where the statement's sum is null, so the
          // expected row is adjusted for those two actors before comparing.
          Json total = query_json_first_row(db.conn, former[2], values).value();
          if (std::string_view(actor) == "productGroup" || std::string_view(actor) == "category")
            for (const char* key : {"totalQuantity", "totalNetAmount"})
              if (total[key].is_null()) total[key] = 0;
          EXPECT_EQ((*got)["total"].dump(), total.dump()) << where;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Each grouped actor the lines grouped in memory do not take runs one
// statement, searching its range on an index (a kind stored as a text
// sends the line actors there).
TEST(ImportReportPages, OneStatementSearchesTheRange) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn, 0);
  // The line lies inside the range and has status 1, so the report does meet it. Its kind 'x' is
  // what makes the three line actors group in SQL here; without it they would run no GROUP BY to
  // inspect.
  ASSERT_TRUE(db.conn.exec(R"(INSERT INTO "ImportLines" ("lineId", "shopId", "productId", "status", "kindOfOrder", "time") )"
                           R"(VALUES ('odd', 'S1', 'p1', 1, 'x', '2024-06-03T10:00:00.000Z'))"));
  for (const char* actor : {"product", "productGroup", "category", "employee", "supplier"}) {
    ImportReportQuery q;
    q.actor = actor;
    q.filter = Json::object();
    q.sort_type = "DESC";
    q.sort_by = "totalQuantity";
    q.range = {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"};
    q.statuses = {1, 7};
    const auto statements = traced_statements(db.conn, [&] { (void)import_report(db.conn, kOwner, q); });
    // The line actors first read their lines until the odd one.
    const auto first_grouped = std::ranges::find_if(
        statements, [](const std::string& sql) { return sql.find("GROUP BY") != std::string::npos; });
    ASSERT_NE(first_grouped, statements.end()) << actor;
    const std::string& grouped = *first_grouped;
    // A window over the whole grouped result lets the page statement carry its totals along, which
    // is why no COUNT(DISTINCT pass may appear among the traced statements.
    EXPECT_NE(grouped.find("OVER ()"), std::string::npos) << actor;
    EXPECT_EQ(std::ranges::count_if(statements, [](const std::string& sql) { return sql.find("COUNT(DISTINCT") != std::string::npos; }), 0)
        << actor << ": no second pass for the totals";
    const std::string plan = query_plan(db.conn, grouped);
    EXPECT_NE(plan.find("SEARCH t USING INDEX"), std::string::npos) << actor << "\n" << plan;
    // The trailing newline limits the match to a bare scan of the table; a plan line that goes on
    // to name an index does not match.
    EXPECT_EQ(plan.find("SCAN t\n"), std::string::npos) << actor << "\n" << plan;
  }
}

}  // namespace

namespace {

// Lines that round by their order: fractional amounts of mixed magnitudes,
// many of one time and inserted out of time order; null amounts, kinds,
// products and creation times; a product of another shop, a product that
// is gone, products without a group or a category, two products whose
// amounts are all null (p27 alone, p29 in a group).
void seed_odd_lines(DbConn& conn) {
  // p27 has no group (27 % 3 = 0), so its null sums stand alone; p29 falls in g1 (29 % 4 = 1) with
  // products that have amounts.
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29) )"
      R"(INSERT INTO "Products" ("productId", "shopId", "productName", "groupId", "categoryId", "active") )"
      R"(SELECT 'p' || i, 'S1', 'SP ' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'g' || (i % 4) END, )"
      R"(CASE WHEN i % 5 = 0 THEN NULL ELSE 'c' || (i % 3) END, 1 FROM n)"));
  // Neither gx nor cx may appear in a report of S1: lines that name px count as having no group
  // and no category, and the group report keys them by 'px' itself.
  ASSERT_TRUE(conn.exec(R"(INSERT INTO "Products" ("productId", "shopId", "productName", "groupId", "categoryId") )"
                        R"(VALUES ('px', 'S2', 'other shop', 'gx', 'cx'))"));
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) )"
      R"(INSERT INTO "ImportLines" ("lineId", "orderId", "shopId", "productId", "status", "kindOfOrder", )"
      R"("quantity", "netAmount", "time", "createdAt") )"
      R"(SELECT 'l' || i, 'o' || (i / 3), 'S1', CASE i % 37 WHEN 0 THEN NULL WHEN 1 THEN 'px' WHEN 2 THEN 'gone' )"
      R"(ELSE 'p' || (i % 30) END, CASE WHEN i % 6 = 0 THEN 7 ELSE 1 END, )"
      R"(CASE WHEN i % 6 = 0 THEN -1 WHEN i % 17 = 0 THEN NULL ELSE 1 END, )"
      R"(CASE WHEN i % 53 = 0 OR i % 30 IN (27, 29) THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * )"
      R"((CASE i % 4 WHEN 0 THEN 1e9 WHEN 1 THEN 1 WHEN 2 THEN 1e-3 ELSE 1e5 END) END, )"
      R"(CASE WHEN i % 30 IN (27, 29) THEN NULL ELSE ((i * 104729) % 997) / 3.0 * (CASE i % 3 WHEN 0 THEN 1e7 ELSE 0.01 END) END, )"
      R"('2024-06-0' || (3 - i % 3) || 'T10:00:00.000Z', )"
      R"(CASE WHEN i % 19 = 0 THEN NULL ELSE '2024-06-0' || (1 + i % 7) || 'T00:00:00.000Z' END FROM n)"));
}

ImportReportQuery line_query(const char* actor, const char* sort, const char* type, std::int64_t page) {
  ImportReportQuery q;
  q.actor = actor;
  q.filter = Json::object();
  q.page = page;
  q.sort_type = type;
  q.sort_by = sort;
  q.range = {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"};
  // Keep two statuses here: former_answer binds them to the two status placeholders of kWhere.
  // Together with the June range they let through each line that seed_odd_lines writes.
  q.statuses = {1, 7};
  return q;
}

// The former answer's rows and total: the grouped page, a product group's
// representative product, the totals statement (numbers for the group and
// category actors).
Json former_answer(DbConn& conn, const ImportReportQuery& q) {
  // The conditions are added in the order of kWhere's placeholders, because only the parameters
  // are used with the former statements, whose text already holds kWhere. The builder itself goes
  // to the representative product lookup.
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", "S1");
  where_between(where, R"(t."time")", q.range.start, q.range.end);
  where_in_ints(where, R"(t."status")", q.statuses);
  const auto former = former_statements(q);
  std::vector<Json> rows =
      query_json_rows(conn, former[0] + " ORDER BY " + former[1] + page_limit_clause(q.page), where.params).value();
  // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
  if (q.actor == "productGroup") {
    EXPECT_TRUE(set_group_representative_product(conn, rows, where, "ImportLines"));
  }
  // Stays null beyond the first page, as the report's own total does.
  Json total;
  if (q.page == 0) {
    total = query_json_first_row(conn, former[2], where.params).value();
    if (q.actor != "product") {
      Json numbers = Json::object();
      for (const char* key : {"totalQuantity", "totalNetAmount", "totalGroupBy"}) numbers[key] = numeric_field_value(total, key);
      total = std::move(numbers);
    }
  }
  return Json{{"result", Json(std::move(rows))}, {"total", std::move(total)}};
}

// The line actors group in memory; every page, in both orders of both
// sums, with its totals and a group's product, is the former answer to the
// last bit. A line the memory grouping does not take (a text amount) or a
// product of a line whose group and category are no texts sends the report
// to the statements, with the same answer.
TEST(ImportReportPages, LineGroupsInMemoryAnswerWhatTheFormerStatementsAnswer) {
  // Each case is a name and the change that brings in the odd value; the empty name is the plain
  // run that must stay in memory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"text amount", R"(INSERT INTO "ImportLines" ("lineId", "shopId", "productId", "status", "quantity", "time") )"
                      R"(VALUES ('odd', 'S1', 'p1', 1, 'abc', '2024-06-02T10:00:00.000Z'))"},
      {"blob group", R"(UPDATE "Products" SET "groupId" = X'01', "categoryId" = X'02' WHERE "productId" = 'p4')"}};
  for (const auto& [odd, change] : cases) {
    const bool odd_amount = !odd.empty();
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_odd_lines(db.conn);
    if (odd_amount) {
      ASSERT_TRUE(db.conn.exec(change)) << odd;
    }
    for (const char* actor : {"product", "productGroup", "category"})
      for (const char* sort : {"totalQuantity", "totalNetAmount"})
        for (const char* type : {"ASC", "DESC"})
          for (std::int64_t page = 0; page < 3; ++page) {
            const ImportReportQuery q = line_query(actor, sort, type, page);
            const std::string where = fmt::format("{} {} {} page {} odd '{}'", actor, sort, type, page, odd);
            // Declared with a placeholder value so that the traced lambda can assign the result
            // and the checks can read it afterwards.
            Result<Json> got = Json();
            const auto statements = traced_statements(db.conn, [&] { got = import_report(db.conn, kOwner, q); });
            ASSERT_TRUE(got) << where << ": " << got.error().text();
            // Runs after the trace has ended, so the GROUP BY of the former statements is not
            // mistaken for one of the report's.
            const Json want = former_answer(db.conn, q);
            EXPECT_EQ((*got)["result"].dump(), want["result"].dump()) << where;
            EXPECT_EQ((*got)["total"].dump(), want["total"].dump()) << where;
            if (page == 0) {
              EXPECT_GE((*got)["result"].size(), 3u) << where;
            }
            const bool grouped_in_sql = std::ranges::any_of(
                statements, [](const std::string& sql) { return sql.find("GROUP BY") != std::string::npos; });
            // The text amount is met by all three actors. The blob group and category sit on a
            // product row, which the product report has no need to read, so that report must still
            // group in memory.
            const bool odd_met = odd_amount && !(odd == "blob group" && q.actor == "product");
            EXPECT_EQ(grouped_in_sql, odd_met) << where << ": grouped by the statements only for an odd value";
          }
  }
}

// The lines grouped in memory are read once, in the (shopId, time) index's
// order without a sort; the groups and categories of the products come
// from one read of the shop's catalogue on its covering index, not a
// lookup per line.
TEST(ImportReportPages, LineGroupsReadTheRangeOnceInIndexOrder) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_odd_lines(db.conn);
  for (const char* actor : {"product", "productGroup", "category"}) {
    const auto statements =
        traced_statements(db.conn, [&] { (void)import_report(db.conn, kOwner, line_query(actor, "totalQuantity", "DESC", 0)); });
    const auto lines = std::ranges::find_if(
        statements, [](const std::string& sql) { return sql.find(R"(FROM "ImportLines" t)") != std::string::npos; });
    ASSERT_NE(lines, statements.end()) << actor;
    EXPECT_EQ(lines->find("GROUP BY"), std::string::npos) << actor << ": " << *lines;
    // One read has to serve the page, the totals and a group's representative product, which the
    // former way looked up from the lines separately.
    EXPECT_EQ(std::ranges::count_if(statements, [](const std::string& sql) { return sql.find("ImportLines") != std::string::npos; }), 1)
        << actor << ": the lines read once";
    const std::string plan = query_plan(db.conn, *lines);
    // Equality on the shop followed by a range on the time lets the index deliver the lines
    // already in time order; the check below for a temporary B-tree, SQLite's sign of a sort,
    // confirms that no sorting step was added.
    EXPECT_NE(plan.find("SEARCH t USING INDEX ImportLines_shopId_time (shopId=? AND time>? AND time<?)"), std::string::npos)
        << actor << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << actor << "\n" << plan;
    const auto is_catalogue = [](const std::string& sql) {
      return sql.find(R"(SELECT "productId", "groupId", "categoryId" FROM "Products")") != std::string::npos;
    };
    // The product report groups by the id on the line itself and must not read the catalogue at
    // all; the other two read it once.
    EXPECT_EQ(std::ranges::count_if(statements, is_catalogue), std::string_view(actor) == "product" ? 0 : 1) << actor;
    if (auto catalogue = std::ranges::find_if(statements, is_catalogue); catalogue != statements.end()) {
      const std::string catalogue_plan = query_plan(db.conn, *catalogue);
      // Covering means the ids are answered from the index alone, without visiting the product
      // rows. An index renamed or given other columns changes this plan text and fails the test.
      EXPECT_NE(catalogue_plan.find("SEARCH Products USING COVERING INDEX Products_catalogue_shopId_productId_"
                                    "groupId_categoryId_active (shopId=?)"),
                std::string::npos)
          << catalogue_plan;
    }
    EXPECT_EQ(std::ranges::count_if(statements, [](const std::string& sql) { return sql.find("JOIN") != std::string::npos; }), 0)
        << actor;
  }
}

}  // namespace
