// The sale lines grouped in memory by their products' groups or categories
// (the advanced report's product groups and categories, the sale-profit
// categories) and a customer's lines per variant (the products a customer
// bought) must answer what the former statements answered, to the last bit:
// those statements read the range on the (shopId, time) index, joined each
// line to its product, grouped, and (for a customer) asked each row for its
// last price. Fractions of mixed magnitudes that cancel show the summing
// order; equal times and creation times show the ties; products without a
// group or category, of another shop or gone, and lines without a product
// show the join.
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <string>
#include <vector>

#include "completed_orders_query.hpp"
#include "db_fixture.hpp"
#include "modules/report/kept_line_sums.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/profit_advance.hpp"
#include "modules/report/purchase_reports.hpp"
#include "modules/report/sale_profit.hpp"
#include "query_params.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"
#include "stored_rows.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace product_line_groups_test {

const Session kShop{"S1", "owner"};
constexpr const char* kTimeIndexed = R"("SellLines" t INDEXED BY "SellLines_shopId_time")";

// 40 products of S1 (one in seven without a group, one in five without a
// category, one in thirteen in the category "__null__", one in six
// inactive, which still has its group and category), one of S2, and 640
// lines of 44 product ids (p40 is S2's, p41-p43 no one's; one in 37 without
// a product) over 24 times, four customers and 30 variants, statuses 5, 7
// and 4. Amounts of mixed magnitudes, some +-1e30.
void seed(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 40) )"
      R"(INSERT INTO "Products" ("productId", "shopId", "productName", "groupId", "categoryId", "classifyId", )"
      R"("active") SELECT 'p' || i, CASE WHEN i = 40 THEN 'S2' ELSE 'S1' END, 'SP' || i, )"
      R"(CASE WHEN i % 7 = 0 THEN NULL ELSE 'g' || (i % 9) END, )"
      R"(CASE WHEN i % 5 = 0 THEN NULL WHEN i % 13 = 0 THEN '__null__' ELSE 'cat' || (i % 4) END, 'c' || i, )"
      R"(i % 6 <> 1 FROM n)"));
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 639) )"
      R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "classifyId", "contactId", )"
      R"("orderStatus", "kindOfOrder", "quantity", "ratioToBaseUnit", "priceReal", "netAmount", "moneyProfit", )"
      R"("time", "createdAt") )"
      R"(SELECT 'l' || i, 'o' || (i / 3), 'S1', CASE WHEN i % 37 = 0 THEN NULL ELSE 'p' || (i % 44) END, )"
      R"(CASE WHEN i % 41 = 0 THEN NULL ELSE 'c' || (i % 30) END, 'k' || (i % 4), )"
      R"(CASE WHEN i % 6 = 0 THEN 7 WHEN i % 11 = 0 THEN 4 ELSE 5 END, CASE WHEN i % 6 = 0 THEN -1 ELSE 1 END, )"
      R"(1 + i % 3 + (i % 7) / 10.0, CASE WHEN i % 9 = 0 THEN 12 ELSE 1 END, 1000 + i, )"
      R"(CASE i % 8 WHEN 0 THEN 1e30 WHEN 4 THEN -1e30 )"
      R"(ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 1e-3 ELSE 1e5 END) END, )"
      R"(CASE i % 8 WHEN 2 THEN 1e30 WHEN 6 THEN -1e30 )"
      R"(ELSE ((i * 104729) % 997) / 3.0 * (CASE i % 3 WHEN 0 THEN 1e7 ELSE 0.01 END) END, )"
      R"('2024-06-' || printf('%02d', 1 + (i * 5) % 24) || 'T10:00:00.000Z', )"
      R"(CASE WHEN i % 10 = 0 THEN NULL ELSE '2024-06-0' || (1 + i % 3) || 'T00:00:00.000Z' END FROM n)"));
}

constexpr const char* kStart = "2024-06-01T00:00:00.000Z";
constexpr const char* kEnd = "2024-06-30T23:59:59.999Z";

// The statuses' condition and values as the report writes them.
std::string status_marks(const std::vector<std::int64_t>& statuses, std::vector<SqlValue>& values) {
  std::string marks;
  for (std::int64_t s : statuses) {
    marks += marks.empty() ? "?" : ",?";
    values.push_back(SqlValue{s});
  }
  return marks;
}

// The former statements of the product groups' or categories' page.
Json former_group_page(DbConn& conn, bool by_group, const std::vector<std::int64_t>& statuses,
                       const std::string& sort_by, const std::string& sort_type, std::int64_t page,
                       const char* start = kStart, const char* end = kEnd) {
  std::vector<SqlValue> values{SqlValue{std::string("S1")}};
  const std::string marks = status_marks(statuses, values);
  values.insert(values.end(), {SqlValue{std::string(start)}, SqlValue{std::string(end)}});
  const std::string from = fmt::format(
      R"( FROM {} LEFT JOIN "Products" p ON p."productId" = t."productId" AND p."shopId" = t."shopId" WHERE )"
      R"(t."shopId" = ? AND t."orderStatus" IN ({}) AND t."time" >= ? AND t."time" <= ?)",
      kTimeIndexed, marks);
  const std::string key = by_group ? R"(COALESCE(p."groupId", t."productId"))" : R"(p."categoryId")";
  const std::string sums =
      R"(SUM(t."quantity" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)) AS "totalQuantity", )"
      R"(SUM(t."netAmount" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)) AS "totalNetAmount", )"
      R"(SUM(t."moneyProfit" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)) AS "totalMoneyProfit")";
  const std::string order = fmt::format(R"("{}" {} NULLS LAST)", sort_by, sort_type);
  const std::string limit = fmt::format(" LIMIT 20 OFFSET {}", page * 20);
  std::vector<Json> rows =
      query_json_rows(conn,
                      by_group ? fmt::format(R"(SELECT {0} AS "groupId", {1}, MAX(t."createdAt") AS "maxCreatedAt"{2})"
                                             R"( GROUP BY {0} ORDER BY {3}, MAX(t."createdAt") DESC{4})",
                                             key, sums, from, order, limit)
                               : fmt::format(R"(SELECT {0} AS "categoryId", {1}{2} GROUP BY {0} ORDER BY {3}{4})", key,
                                             sums, from, order, limit),
                      values)
          .value();
  for (Json& row : rows) {
    if (!by_group) break;
    row["productId"] = Json();
    if (row["groupId"].is_null()) continue;
    std::vector<SqlValue> of_group = values;
    of_group.push_back(SqlValue{row["groupId"].get<std::string>()});
    // The first line met of the newest creation time, as the former walk kept it.
    Json newest;
    const std::vector<Json> lines =
        query_json_rows(conn,
                        fmt::format(R"(SELECT t."productId" AS "productId", t."createdAt" AS "createdAt"{} AND {} = ?)",
                                    from, key),
                        of_group)
            .value();
    for (const Json& line : lines)
      if (newest.is_null() || (line["createdAt"].is_string() &&
                               (newest["createdAt"].is_null() || line["createdAt"] > newest["createdAt"])))
        newest = line;
    row["productId"] = newest["productId"];
  }
  Json total;
  if (page == 0) {
    Json t = query_json_first_row(conn,
                                  fmt::format(R"(SELECT COALESCE({}, 0) AS "q", COALESCE({}, 0) AS "n", )"
                                              R"(COALESCE({}, 0) AS "p", COUNT(DISTINCT {}) AS "g"{})",
                                              R"(SUM(t."quantity" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)))",
                                              R"(SUM(t."netAmount" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)))",
                                              R"(SUM(t."moneyProfit" * (CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END)))",
                                              by_group ? key : std::string(R"(COALESCE(p."categoryId", '__null__'))"),
                                              from),
                                  values)
                 .value();
    total = Json{{"totalQuantity", t["q"]}, {"totalNetAmount", t["n"]}, {"totalGroupBy", t["g"]},
                 {"totalMoneyProfit", t["p"]}};
  }
  return Json{{"result", rows}, {"total", total}};
}

TEST(ProductLineGroups, GroupsAndCategoriesAnswerWhatTheJoinedStatementsAnswered) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  const struct {
    const char* filter;
    std::vector<std::int64_t> statuses;
  } lists[] = {{R"({"arrayStatus":[57]})", {5, 7}}, {R"({"arrayStatus":[5]})", {5}}, {R"({"arrayStatus":[4,5]})", {4, 5}}};
  for (const char* actor : {"productGroup", "category"}) {
    for (const auto& list : lists) {
      for (const char* sort_by : {"totalQuantity", "totalNetAmount", "totalMoneyProfit"}) {
        for (const char* sort_type : {"ASC", "DESC"}) {
          for (std::int64_t page : {0, 1}) {
            const ProfitAdvanceQuery q =
                read_profit_advance_query(query_of({{"actor", actor}, {"startTime", kStart}, {"endTime", kEnd},
                                                     {"sortBy", sort_by}, {"sortType", sort_type},
                                                     {"page", std::to_string(page + 1)}, {"filter", list.filter}}))
                    .value();
            Json got;
            const auto statements =
                traced_statements(db.conn, [&] { got = profit_sale_advance(db.conn, kShop, q).value(); });
            // The lines read once, the catalogue once from its covering
            // index (not the wide rows), no join per line.
            int catalogue_reads = 0;
            for (const std::string& sql : statements) {
              EXPECT_EQ(sql.find("LEFT JOIN"), std::string::npos) << sql;
              if (sql.find(R"(SELECT "productId", "groupId", "categoryId" FROM "Products")") == std::string::npos)
                continue;
              ++catalogue_reads;
              EXPECT_NE(query_plan(db.conn, sql).find("SEARCH Products USING COVERING INDEX Products_catalogue_"
                                                      "shopId_productId_groupId_categoryId_active (shopId=?)"),
                        std::string::npos)
                  << query_plan(db.conn, sql);
            }
            EXPECT_EQ(catalogue_reads, 1);
            const Json want =
                former_group_page(db.conn, std::string(actor) == "productGroup", list.statuses, sort_by, sort_type, page);
            const std::string what = fmt::format("{} {} {} {} page {}", actor, list.filter, sort_by, sort_type, page);
            EXPECT_EQ(got["result"].dump(), want["result"].dump()) << what;
            EXPECT_EQ(got["total"].dump(), want["total"].dump()) << what;
          }
        }
      }
    }
  }
}

// The grouped statement's rows of the sums per product.
std::string former_product_sums(DbConn& conn, const std::string& where, const std::vector<SqlValue>& values) {
  const std::string sql = fmt::format(
      R"(SELECT SUM(t."quantity" * {0}) AS "totalSellQuantity", SUM(t."quantity" * {1}) AS "totalReturnQuantity", )"
      R"(SUM(t."netAmount" * {0}) AS "totalSellNetAmount", SUM(t."netAmount" * {1}) AS "totalReturnNetAmount", )"
      R"(SUM(t."quantity" * {2}) AS "totalQuantity", SUM(t."netAmount" * {2}) AS "totalNetAmount", )"
      R"(t."productId" AS "productId", SUM(t."moneyProfit" * {2}) AS "totalMoneyProfit" FROM {3}{4} )"
      R"(GROUP BY t."productId")",
      kSaleFlagSql, kReturnFlagSql, R"((CASE WHEN t."kindOfOrder" >= 1 THEN 1 ELSE -1 END))", kTimeIndexed, where);
  return Json(query_json_rows(conn, sql, values).value()).dump();
}

// The products' sums as the grouped statement's rows, its columns in order.
std::string product_sums_rows(const std::vector<ProductLineSums>& products) {
  static const char* const kNames[] = {"totalSellQuantity",    "totalReturnQuantity", "totalSellNetAmount",
                                       "totalReturnNetAmount", "totalQuantity",       "totalNetAmount"};
  Json rows = Json::array();
  for (const ProductLineSums& p : products) {
    Json row = Json::object();
    for (std::size_t s = 0; s < 6; ++s) row[kNames[s]] = p.sums[s];
    row["productId"] = p.product;
    row["totalMoneyProfit"] = p.sums[6];
    rows.push_back(std::move(row));
  }
  return rows.dump();
}

TEST(ProductLineGroups, SumsPerProductAreTheGroupedStatementsRows) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  for (const std::vector<std::int64_t>& statuses : std::vector<std::vector<std::int64_t>>{{5, 7}, {5}, {4, 5}}) {
    std::vector<SqlValue> values{SqlValue{std::string("S1")}};
    const std::string where = fmt::format(R"( WHERE (t."shopId" = ?) AND (t."orderStatus" IN ({})) AND )"
                                          R"((t."time" >= ? AND t."time" <= ?))",
                                          status_marks(statuses, values));
    values.insert(values.end(), {SqlValue{std::string(kStart)}, SqlValue{std::string(kEnd)}});
    const SaleQuery q = make_sale_query(shop_conditions("orderStatus", statuses, "time", kStart, kEnd), SaleTerm{}, 0);
    const auto got = line_sums_per_product_in_memory(db.conn, q).value();
    ASSERT_TRUE(got) << "the lines qualify";
    EXPECT_EQ(product_sums_rows(*got), former_product_sums(db.conn, where, values))
        << Json(statuses).dump();
  }
}

// The sale-profit categories gather each product's lines under the category
// of the shop's active product, null for an inactive product, another
// shop's or one the shop does not hold: for the few products met, read by
// their keys, as for more than 2,000, read with the whole catalogue; both
// reads on the catalogue's covering index. Whole quantities: the sums are
// exact in any order.
TEST(ProductLineGroups, SaleProfitCategoriesTakeTheShopsActiveProducts) {
  for (const int products : {45, 2100}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    ASSERT_TRUE(db.conn.exec(fmt::format(
        R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) )"
        R"(INSERT INTO "Products" ("productId", "shopId", "productName", "categoryId", "active") )"
        R"(SELECT 'p' || i, CASE WHEN i % 10 = 3 THEN 'S2' ELSE 'S1' END, 'SP' || i, )"
        R"(CASE WHEN i % 7 = 0 THEN NULL ELSE 'cat' || (i % 3) END, i % 6 <> 1 FROM n)",
        products - 1)));
    ASSERT_TRUE(db.conn.exec(fmt::format(
        R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) )"
        R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "orderStatus", "kindOfOrder", )"
        R"("quantity", "netAmount", "moneyProfit", "time") SELECT 'l' || i, 'o' || i, 'S1', 'p' || i, 5, 1, )"
        R"(1.0 + i % 4, 10.0 * i, 1.0 * i, '2024-06-10T10:00:00.000Z' FROM n)",
        products + 4)));  // p{products}.. are no one's
    const std::vector<Json> want =
        query_json_rows(db.conn,
                        R"(SELECT CASE WHEN p."active" = 1 THEN p."categoryId" END AS "categoryId", )"
                        R"(SUM(t."quantity") AS "totalQuantity" FROM "SellLines" t LEFT JOIN "Products" p ON )"
                        R"(p."productId" = t."productId" AND p."shopId" = t."shopId" GROUP BY 1)",
                        {})
            .value();
    const SaleProfitQuery q =
        read_sale_profit_query("category", query_of({{"startTime", kStart}, {"endTime", kEnd}})).value();
    Json got;
    const auto statements = traced_statements(db.conn, [&] { got = sale_profit_report(db.conn, kShop, q).value(); });
    std::map<std::string, double> got_quantities, want_quantities;
    for (const Json& row : got["result"]) got_quantities[row["categoryId"].dump()] = row["totalQuantity"].get<double>();
    for (const Json& row : want) want_quantities[row["categoryId"].dump()] = row["totalQuantity"].get<double>();
    EXPECT_EQ(got_quantities, want_quantities) << products;
    int catalogue_reads = 0;
    for (const std::string& sql : statements) {
      if (sql.find(R"(FROM "Products")") == std::string::npos) continue;
      ++catalogue_reads;
      EXPECT_NE(query_plan(db.conn, sql).find("USING COVERING INDEX Products_catalogue_shopId_productId_groupId_"
                                              "categoryId_active (shopId=?"),
                std::string::npos)
          << query_plan(db.conn, sql);
    }
    EXPECT_EQ(catalogue_reads, 1) << products;
  }
}

// The former categories: the statement's rows per product, each gathered
// under its category's first row, its sums added as numbers one by one.
Json former_categories(DbConn& conn, const std::vector<Json>& rows) {
  static const char* const kSums[] = {"totalSellQuantity", "totalReturnQuantity", "totalSellNetAmount",
                                      "totalReturnNetAmount", "totalQuantity", "totalNetAmount", "totalMoneyProfit"};
  std::map<std::string, Json> category_of;
  const std::vector<Json> products =
      query_json_rows(conn, R"(SELECT "productId", "categoryId" FROM "Products" WHERE "shopId" = 'S1' AND "active" = 1)",
                      {})
          .value();
  for (const Json& p : products) category_of[p["productId"].get<std::string>()] = p["categoryId"];
  const auto add_into = [](Json& target, const Json& row) {
    for (const char* name : kSums)
      target[name] = make_json_number((target.contains(name) ? read_json_f64(target[name]) : 0.0) +
                                      read_json_f64(row.value(name, Json())));
  };
  std::vector<Json> groups;
  std::vector<std::string> keys;
  Json total = Json::object();
  for (Json row : rows) {
    const auto at = row["productId"].is_string() ? category_of.find(row["productId"].get<std::string>())
                                                 : category_of.end();
    const Json category = at == category_of.end() ? Json() : at->second;
    const std::string key = category.is_string() ? category.get<std::string>() : "null";
    add_into(total, row);
    if (const auto group = std::ranges::find(keys, key); group != keys.end()) {
      add_into(groups[static_cast<std::size_t>(group - keys.begin())], row);
    } else {
      row["categoryId"] = category;
      keys.push_back(key);
      groups.push_back(std::move(row));
    }
  }
  total["totalGroupBy"] = static_cast<std::int64_t>(groups.size());
  std::ranges::stable_sort(groups, [](const Json& a, const Json& b) {
    return read_json_f64(a["totalMoneyProfit"]) > read_json_f64(b["totalMoneyProfit"]);
  });
  return Json{{"result", groups}, {"total", total}};
}

// The categories' whole answer as the former gathering of the statement's
// rows gave it, byte for byte: uneven amounts (their sums depend on the
// order of the additions), a category named "null" gathered with the
// products of none, a category of a single product keeping its product's
// cells; and so again when one line's blob quantity leaves the sums to the
// grouped statement.
TEST(ProductLineGroups, SaleProfitCategoriesAreTheFormerGatheringOfTheProductsRows) {
  for (const bool blob : {false, true}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    ASSERT_TRUE(db.conn.exec(
        R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) )"
        R"(INSERT INTO "Products" ("productId", "shopId", "productName", "categoryId", "active") )"
        R"(SELECT 'p' || i, 'S1', 'SP' || i, CASE WHEN i % 9 = 0 THEN NULL WHEN i % 9 = 1 THEN 'null' )"
        R"(WHEN i = 58 THEN 'single' ELSE 'cat' || (i % 4) END, i % 11 <> 5 FROM n)"));
    ASSERT_TRUE(db.conn.exec(
        R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) )"
        R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "orderStatus", "kindOfOrder", )"
        R"("quantity", "netAmount", "moneyProfit", "time") SELECT 'l' || i, 'o' || i, 'S1', 'p' || (i % 63), 5, )"
        R"(CASE WHEN i % 5 = 0 THEN -1 ELSE 1 END, 0.1 + i % 7, 1000.37 * i / 3.0, 0.3 * i - 11.7, )"
        R"('2024-06-10T10:00:00.000Z' FROM n)"));  // p60..p62 are no one's
    if (blob) {
      ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellLines" SET "quantity" = X'07' WHERE "orderLineId" = 'l3')"));
    }
    const SaleProfitQuery q = read_sale_profit_query("category", query_of({{"startTime", kStart}, {"endTime", kEnd},
                                                                           {"sortBy", "totalMoneyProfit"}}))
                                  .value();
    Json got;
    const auto statements = traced_statements(db.conn, [&] { got = sale_profit_report(db.conn, kShop, q).value(); });
    const bool grouped = std::ranges::any_of(
        statements, [](const std::string& sql) { return sql.find(R"(GROUP BY t."productId")") != std::string::npos; });
    EXPECT_EQ(grouped, blob);
    const std::vector<SqlValue> values{SqlValue{std::string("S1")}, SqlValue{std::string(kStart)},
                                       SqlValue{std::string(kEnd)}};
    const Json former = former_categories(
        db.conn, Json::parse(former_product_sums(db.conn,
                                                 R"( WHERE (t."shopId" = ?) AND (t."orderStatus" IN (5, 7)) AND )"
                                                 R"((t."time" >= ? AND t."time" <= ?))",
                                                 values))
                     .get<std::vector<Json>>());
    EXPECT_EQ(got["result"].dump(), former["result"].dump()) << blob;
    EXPECT_EQ(got["total"].dump(), former["total"].dump()) << blob;
  }
}

// The former page of a customer's variants: the grouped statement, then
// each row's last price by a statement of its own.
Json former_bought_rows(DbConn& conn, const std::string& customer, const std::string& term, std::int64_t page) {
  std::vector<SqlValue> values{SqlValue{std::string("S1")}, SqlValue{customer}, SqlValue{std::string(kStart)},
                               SqlValue{std::string(kEnd)}, SqlValue{std::int64_t{5}}};
  const std::string where = R"( WHERE t."shopId" = ? AND t."contactId" = ? AND t."time" >= ? AND t."time" <= ? AND )"
                            R"(t."orderStatus" = ?)";
  std::vector<Json> rows =
      query_json_rows(
          conn,
          fmt::format(R"(SELECT SUM(t."quantity" * t."ratioToBaseUnit") AS "totalQuantity", SUM(t."netAmount") AS )"
                      R"("totalNetAmount", MAX(t."time") AS "lastBuyTime", COUNT(DISTINCT t."orderId") AS "noTurn", )"
                      R"(t."classifyId" AS "classifyId" FROM {}{} GROUP BY t."classifyId" ORDER BY {}, "classifyId" )"
                      R"(ASC NULLS LAST LIMIT 20 OFFSET {})",
                      kTimeIndexed, where, term, page * 20),
          values)
          .value();
  for (Json& row : rows) {
    std::vector<SqlValue> of_variant = values;
    of_variant.push_back(row["classifyId"].is_null() ? SqlValue{} : SqlValue{row["classifyId"].get<std::string>()});
    const Json price = query_json_first_row(conn,
                                            fmt::format(R"(SELECT t."priceReal" AS "priceReal" FROM {}{} AND )"
                                                        R"(t."classifyId" = ? ORDER BY t."time" DESC, )"
                                                        R"(t."createdAt" DESC LIMIT 1)",
                                                        kTimeIndexed, where),
                                            of_variant)
                           .value();
    row["lastPriceReal"] = price.value("priceReal", Json());
  }
  return Json(rows);
}

TEST(ProductLineGroups, ACustomersVariantsAnswerWhatTheStatementsPerRowAnswered) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  // Lines of one time and creation time with other prices: the tie of the
  // last price.
  ASSERT_TRUE(db.conn.exec(
      R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "classifyId", "contactId", )"
      R"("orderStatus", "kindOfOrder", "quantity", "ratioToBaseUnit", "priceReal", "netAmount", "moneyProfit", "time", )"
      R"("createdAt") VALUES ('t1', 'x1', 'S1', 'p1', 'c1', 'k1', 5, 1, 1.0, 1, 7, 1.0, 1.0, '2024-06-29T10:00:00.000Z', )"
      R"('2024-06-29T10:00:00.000Z'), ('t2', 'x2', 'S1', 'p1', 'c1', 'k1', 5, 1, 1.0, 1, 9, 1.0, 1.0, )"
      R"('2024-06-29T10:00:00.000Z', '2024-06-29T10:00:00.000Z'), ('t3', 'x2', 'S1', 'p1', 'c1', 'k1', 5, 1, 1.0, 1, )"
      R"(8, 1.0, 1.0, '2024-06-29T10:00:00.000Z', '2024-06-29T10:00:00.000Z'))"));
  // A line's customer need not be its order's: o1 is k0's with lines of k3,
  // k0 and k1, o2 is k9's with none of k9's. The customer's lines count,
  // never the lines of the customer's orders.
  ASSERT_TRUE(db.conn.exec(
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "contactId", "statusOfOrder", "kindOfOrder", "time") )"
      R"(VALUES ('o1', 'S1', 'k0', 5, 1, '2024-06-06T10:00:00.000Z'), ('o2', 'S1', 'k9', 5, 1, )"
      R"('2024-06-11T10:00:00.000Z'))"));
  const struct {
    const char* sort_by;
    const char* term;
  } terms[] = {{"totalQuantity", R"("totalQuantity" DESC NULLS FIRST)"},
               {"totalNetAmount", R"("totalNetAmount" ASC NULLS LAST)"},
               {"totalMoneyProfit", R"(SUM(t."moneyProfit") DESC NULLS FIRST)"},
               {"lastBuyTime", R"("lastBuyTime" ASC NULLS LAST)"}};
  for (const char* customer : {"k0", "k1", "k2", "k9", "nobody"}) {
    for (const auto& term : terms) {
      for (std::int64_t page : {0, 1}) {
        PartyPurchaseQuery q{customer, {kStart, kEnd}, term.sort_by,
                             std::string(term.term).find("ASC") != std::string::npos ? "ASC" : "DESC", page, ""};
        const Json got = product_bought_by_customer(db.conn, kShop, q).value();
        EXPECT_EQ(got["result"].dump(), former_bought_rows(db.conn, customer, term.term, page).dump())
            << customer << " " << term.sort_by << " page " << page;
      }
    }
  }
  // One read of the customer's own range on the customer's covering index
  // (never the shop's range), and the page's products.
  PartyPurchaseQuery q{"k1", {kStart, kEnd}, "lastBuyTime", "DESC", 0, ""};
  const auto statements = traced_statements(db.conn, [&] { (void)product_bought_by_customer(db.conn, kShop, q); });
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_NE(query_plan(db.conn, statements[0])
                .find("USING COVERING INDEX SellLines_shopId_contactId_time_orderStatus_classifyId_quantity_"
                      "ratioToBaseUnit_netAmount_moneyProfit_orderId_createdAt_priceReal (shopId=? AND contactId=? "
                      "AND time>? AND time<?)"),
            std::string::npos)
      << query_plan(db.conn, statements[0]);
}

// The customers of a variant: the former statement read the range on the
// time index and grouped the variant's lines per customer.
TEST(ProductLineGroups, AVariantsCustomersAnswerWhatTheGroupedStatementAnswered) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "SellLines" SET "contactId" = NULL WHERE rowid % 13 = 0)"));
  const struct {
    const char* sort_by;
    const char* term;
  } terms[] = {{"totalQuantity", R"("totalQuantity" DESC NULLS FIRST)"},
               {"totalNetAmount", R"("totalNetAmount" ASC NULLS LAST)"},
               {"totalMoneyProfit", R"(SUM(t."moneyProfit") DESC NULLS FIRST)"}};
  for (const char* variant : {"c1", "c7", "c29", "none"}) {
    for (const auto& term : terms) {
      PartyPurchaseQuery q{variant, {kStart, kEnd}, term.sort_by,
                           std::string(term.term).find("ASC") != std::string::npos ? "ASC" : "DESC", 0, ""};
      const Json got = customer_bought_product(db.conn, kShop, q).value();
      const std::string former = fmt::format(
          R"(SELECT SUM(t."quantity" * t."ratioToBaseUnit") AS "totalQuantity", SUM(t."netAmount") AS )"
          R"("totalNetAmount", MAX(t."time") AS "lastBuyTime", COUNT(DISTINCT t."orderId") AS "noTurn", )"
          R"(t."contactId" AS "contactId" FROM {} WHERE t."shopId" = ? AND t."classifyId" = ? AND t."time" >= ? )"
          R"(AND t."time" <= ? AND t."orderStatus" = 5 GROUP BY t."contactId" ORDER BY {} LIMIT 500 OFFSET 0)",
          kTimeIndexed, term.term);
      const auto want = query_json_rows(db.conn, former,
                                        {SqlValue{std::string("S1")}, SqlValue{std::string(variant)},
                                         SqlValue{std::string(kStart)}, SqlValue{std::string(kEnd)}})
                            .value();
      EXPECT_EQ(got["result"].dump(), Json(want).dump()) << variant << " " << term.sort_by;
    }
  }
  // The variant's lines alone, on its own index.
  PartyPurchaseQuery q{"c1", {kStart, kEnd}, "totalQuantity", "DESC", 0, ""};
  const auto statements = traced_statements(db.conn, [&] { (void)customer_bought_product(db.conn, kShop, q); });
  ASSERT_EQ(statements.size(), 2u) << "the variant's lines, then the customers' names";
  EXPECT_NE(statements[0].find(R"(INDEXED BY "SellLines_shopId_classifyId")"), std::string::npos) << statements[0];
}


// 900 lines of 30 products over June (several a day, some at one time),
// statuses 5, 7 and 4, kinds 1, -1, 2, 0 and null, fractions of mixed
// magnitudes (none odd), some amounts and products missing; pT1 and pT2
// have the same lines (equal sums and creation times).
void seed_kept(DbConn& conn) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29) )"
      R"(INSERT INTO "Products" ("productId", "shopId", "productName") SELECT 'p' || i, 'S1', 'SP' || i FROM n)"));
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) )"
      R"(INSERT INTO "SellLines" ("orderLineId", "orderId", "shopId", "productId", "orderStatus", "kindOfOrder", )"
      R"("quantity", "netAmount", "moneyProfit", "time", "createdAt", "employeeId") )"
      R"(SELECT 'l' || i, 'o' || (i / 3), 'S1', CASE WHEN i % 53 = 0 THEN NULL ELSE 'p' || (i % 30) END, )"
      R"(CASE WHEN i % 6 = 0 THEN 7 WHEN i % 11 = 0 THEN 4 ELSE 5 END, )"
      R"(CASE WHEN i % 6 = 0 THEN -1 WHEN i % 17 = 0 THEN 2 WHEN i % 19 = 0 THEN 0 WHEN i % 23 = 0 THEN NULL ELSE 1 END, )"
      R"(CASE WHEN i % 31 = 0 THEN NULL ELSE 1 + i % 3 + (i % 7) / 10.0 END, )"
      R"(((i * 7919) % 1000) / 7.0 * (CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 1e-2 ELSE 1e5 END), )"
      R"(CASE WHEN i % 13 = 0 THEN NULL ELSE ((i * 104729) % 997) / 3.0 * (CASE i % 2 WHEN 0 THEN 1e4 ELSE 0.01 END) END, )"
      R"('2024-06-' || printf('%02d', 1 + i % 30) || 'T' || printf('%02d', (i * 7) % 24) || ':00:00.000Z', )"
      R"('2024-06-' || printf('%02d', 1 + i % 30) || 'T0' || (i % 4) || ':00:00.000Z', )"
      R"(CASE WHEN i % 9 = 0 THEN NULL ELSE 'e' || (i % 4) END FROM n)"));
  ASSERT_TRUE(conn.exec(
      R"(INSERT INTO "SellLines" ("orderLineId", "shopId", "productId", "orderStatus", "kindOfOrder", "quantity", )"
      R"("netAmount", "moneyProfit", "time", "createdAt") SELECT 't' || p || "orderLineId", 'S1', p, 5, "kindOfOrder", )"
      R"("quantity", "netAmount", "moneyProfit", "time", '2024-06-20T00:00:00.000Z' FROM "SellLines", )"
      R"((SELECT 'pT1' AS p UNION ALL SELECT 'pT2') WHERE "orderLineId" IN ('l4', 'l5', 'l77'))"));
}

struct KeptRange {
  const char* start;
  const char* end;
  bool whole_day;  // the range's day plan keeps a day
};
// A local month at +7 (edges cut mid-day), the month from midnight, two
// local days at +7 (the last its kept rows less its part outside), and
// ranges with no whole day between their edges, read from the lines: one
// mostly inside one day, two days each mostly inside, one mostly outside
// one day, and two days both mostly outside.
constexpr KeptRange kKeptRanges[] = {{"2024-06-03T17:00:00.000Z", "2024-06-27T16:59:59.999Z", true},
                                     {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z", true},
                                     {"2024-06-08T17:00:00.000Z", "2024-06-10T16:59:59.999Z", true},
                                     {"2024-06-10T01:00:00.000Z", "2024-06-10T20:00:00.000Z", false},
                                     {"2024-06-10T05:00:00.000Z", "2024-06-11T20:00:00.000Z", false},
                                     {"2024-06-10T09:00:00.000Z", "2024-06-10T14:00:00.000Z", false},
                                     {"2024-06-10T20:00:00.000Z", "2024-06-11T03:00:00.000Z", false}};

bool reads_kept_sums(const std::vector<std::string>& statements) {
  return std::ranges::any_of(statements,
                             [](const std::string& s) { return s.find("LocalKeptLineSums") != std::string::npos; });
}
// Whether the lines of the whole range were read (the line path).
bool reads_every_line(const std::vector<std::string>& statements) {
  return std::ranges::any_of(statements, [](const std::string& s) {
    return s.find(R"(FROM "SellLines")") != std::string::npos && s.find("ORDER BY") != std::string::npos &&
           s.find("LIMIT") == std::string::npos;
  });
}


// The sums per product of the range's completed lines, kept and as the
// grouped statement gives them.
// (Lines of a text or blob amount are not summed in memory at all: the
// caller runs the statement.)
void expect_product_sums_of_statement(DbConn& conn, const KeptRange& range, const std::vector<std::int64_t>& statuses,
                                      bool kept, bool in_memory = true) {
  std::vector<SqlValue> values{SqlValue{std::string("S1")}};
  const std::string where = fmt::format(R"( WHERE (t."shopId" = ?) AND (t."orderStatus" IN ({})) AND )"
                                        R"((t."time" >= ? AND t."time" <= ?))",
                                        status_marks(statuses, values));
  values.insert(values.end(), {SqlValue{std::string(range.start)}, SqlValue{std::string(range.end)}});
  const SaleQuery q =
      make_sale_query(shop_conditions("orderStatus", statuses, "time", range.start, range.end), SaleTerm{}, 0);
  std::optional<std::vector<ProductLineSums>> got;
  const auto statements = traced_statements(conn, [&] { got = line_sums_per_product_in_memory(conn, q).value(); });
  ASSERT_EQ(got.has_value(), in_memory);
  if (!got) return;
  EXPECT_EQ(product_sums_rows(*got), former_product_sums(conn, where, values));
  EXPECT_EQ(reads_kept_sums(statements), range.whole_day);
  EXPECT_EQ(reads_every_line(statements), !kept) << Json(statements).dump();
}

// Every product report over the ranges: the sale-profit products and the
// advanced report's products (sorted each way, two pages, kinds filtered).
std::vector<std::string> product_reports(DbConn& conn) {
  std::vector<std::string> out;
  for (const KeptRange& r : kKeptRanges) {
    for (const char* filter : {R"({"arrayStatus":[57]})", R"({"arrayStatus":[7]})",
                               R"({"arrayStatus":[57],"kindOfOrders":[1,2]})", R"({"arrayStatus":[5],"kindOfOrders":["-1"]})"}) {
      for (const char* sort_by : {"totalQuantity", "totalNetAmount", "totalMoneyProfit"}) {
        for (const char* page : {"1", "2"}) {
          const auto q = read_profit_advance_query(query_of({{"actor", "product"}, {"startTime", r.start},
                                                              {"endTime", r.end}, {"sortBy", sort_by},
                                                              {"sortType", page[0] == '1' ? "DESC" : "ASC"},
                                                              {"page", page}, {"filter", filter}}));
          out.push_back(profit_sale_advance(conn, kShop, q.value()).value().dump());
        }
      }
      const auto q = read_sale_profit_query(
          "product", query_of({{"startTime", r.start}, {"endTime", r.end}, {"filter", filter}}));
      out.push_back(sale_profit_report(conn, kShop, q.value()).value().dump());
    }
  }
  return out;
}

TEST(ProductLineGroups, KeptSumsAnswerAsTheLinesAndTheFormerStatements) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_kept(db.conn);
  for (const KeptRange& r : kKeptRanges)
    for (const std::vector<std::int64_t>& statuses : std::vector<std::vector<std::int64_t>>{{5, 7}, {5}, {7}})
      expect_product_sums_of_statement(db.conn, r, statuses, r.whole_day);
  std::vector<std::string> kept;
  const auto statements = traced_statements(db.conn, [&] { kept = product_reports(db.conn); });
  EXPECT_TRUE(reads_kept_sums(statements));
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "LocalKeptLineSums" SET "odd" = 1)"));  // every range back to its lines
  EXPECT_EQ(kept, product_reports(db.conn));
  EXPECT_TRUE(std::ranges::any_of(kept, [](const std::string& a) { return a.find("pT2") != std::string::npos; }));
}

// The build fills both tables in code with the rows, rowids and storage
// types their fill statement writes, reading the lines alone: over odd
// values (a text, an INTEGER, a tiny and a huge REAL, a creation time that
// is no text), keys null, of another shop, of texts that sort by their
// bytes (a day cut inside a character, creation times one the other's
// prefix, names of capitals and accents) and lines the tables do not keep;
// a key the statement groups by its type (a product, employee or shop id
// that is a blob, a kind that is no integer) or a row past
// the exact sums' magnitude hands the fill to the statement.
TEST(KeptLineSums, TheFillInCodeWritesTheRowsOfTheFillStatement) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"(UPDATE "SellLines" SET "netAmount" = 'text', "moneyProfit" = 1e300 WHERE "orderLineId" = 'l10';)"
       R"(UPDATE "SellLines" SET "quantity" = 1e-30, "createdAt" = 7 WHERE "orderLineId" = 'l11';)"
       R"(UPDATE "SellLines" SET "quantity" = 3, "createdAt" = NULL WHERE "orderLineId" = 'l12';)"
       R"(UPDATE "SellLines" SET "shopId" = 'S2', "employeeId" = 'É' WHERE "orderLineId" IN ('l13', 'l14');)"
       R"(UPDATE "SellLines" SET "employeeId" = 'E', "productId" = 'P' WHERE "orderLineId" = 'l15';)"
       R"(UPDATE "SellLines" SET "time" = '2024-06-0à2', "createdAt" = '2024-06-02T00' WHERE "orderLineId" = 'l16';)"
       R"(UPDATE "SellLines" SET "time" = '2024-06-0à2', "createdAt" = '2024-06-02T00:00' WHERE "orderLineId" = 'l17';)"
       R"(UPDATE "SellLines" SET "time" = 'yesterday', "kindOfOrder" = NULL WHERE "orderLineId" = 'l18';)"
       R"(UPDATE "SellLines" SET "time" = 20240601 WHERE "orderLineId" = 'l19';)"
       R"(UPDATE "SellLines" SET "shopId" = NULL WHERE "orderLineId" = 'l20')",
       true},
      {R"(UPDATE "SellLines" SET "employeeId" = X'05', "productId" = X'05' WHERE "orderLineId" = 'l10')", false},
      {R"(UPDATE "SellLines" SET "kindOfOrder" = 1.5 WHERE "orderLineId" = 'l10')", false},
      {R"(UPDATE "SellLines" SET "shopId" = X'53' WHERE "orderLineId" = 'l10')", false},
      {R"(UPDATE "SellLines" SET "netAmount" = 1e12, "productId" = 'pBig', "employeeId" = 'eBig', "time" = )"
       R"('2024-06-15T01:00:00.000Z', "orderStatus" = 5, "kindOfOrder" = 1 WHERE "orderLineId" IN ('l30', 'l31', 'l32'))",
       false},
  };
  for (const auto& [write, in_code] : cases) {
    SCOPED_TRACE(write);
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed_kept(db.conn);
    ASSERT_TRUE(db.conn.exec(write));
    for (const KeptLineKey* key : {&kKeptProductLines, &kKeptEmployeeLines}) {
      SCOPED_TRACE(key->table);
      const TwoFills f = fill_both_ways(
          db.conn, key->table, [&](DbConn& c, bool code) { return fill_kept_line_sums(c, *key, code); },
          "GROUP BY 1, 2, 3, 4, 5");
      EXPECT_EQ(f.rows[0], f.rows[1]);
      EXPECT_GT(f.rows[1].size(), 0u);
      EXPECT_TRUE(f.by_statement[0]);
      EXPECT_EQ(f.by_statement[1], !in_code);
    }
  }
}

// A value the kept sums cannot take, or a sum too near a rounding midpoint,
// sends the range back to its lines, whose answer is the statement's.
TEST(ProductLineGroups, OddValuesAndMidpointsAreSummedFromTheLines) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_kept(db.conn);
  const KeptRange& month = kKeptRanges[0];
  // 2^39 + 2^-14, the midpoint of two doubles, over nineteen values.
  std::string midpoint = "(549755813888.0), (0.00030517578125), (-0.000244140625)";
  for (int i = 0; i < 8; ++i) midpoint += ", (1.0), (-1.0)";
  const struct {
    const char* what;
    std::string net_amounts;
    bool in_memory;
  } odd[] = {{"a text", "('abc')", false}, {"a blob", "(X'00')", false}, {"a tiny value", "(1e-9)", true},
             {"a huge value", "(2e12)", true}, {"a midpoint", midpoint, true},
             {"a day's sum past 2^41", "(1099511627775.5), (1099511627775.5), (1099511627775.5)", true}};
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.conn.exec(
        R"(INSERT INTO "SellLines" ("orderLineId", "shopId", "productId", "orderStatus", "kindOfOrder", "time", )"
        R"("netAmount") SELECT 'odd' || row_number() OVER (), 'S1', 'pM', 5, 1, '2024-06-15T12:00:00.000Z', column1 )"
        R"(FROM (VALUES )" + c.net_amounts + ")"));
    expect_product_sums_of_statement(db.conn, month, {5, 7}, false, c.in_memory);
    // The same rows built again from the lines (summed by the fill, not the triggers).
    ASSERT_TRUE(kv_set(db.conn, "keptLineSums:LocalKeptLineSums", "stale"));
    ASSERT_TRUE(sync_kept_line_sums(db.conn));
    expect_product_sums_of_statement(db.conn, month, {5, 7}, false, c.in_memory);
    ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "SellLines" WHERE "orderLineId" LIKE 'odd%')"));
  }
  // Nulls, a line without a product and one of an order kind null are kept.
  ASSERT_TRUE(db.conn.exec(
      R"(INSERT INTO "SellLines" ("orderLineId", "shopId", "productId", "orderStatus", "kindOfOrder", "time") )"
      R"(VALUES ('n1', 'S1', NULL, 5, NULL, '2024-06-15T12:00:00.000Z'))"));
  expect_product_sums_of_statement(db.conn, month, {5, 7}, true);
}

// The advanced report's product groups and categories of every range,
// status list and order, as pages.
std::vector<std::string> group_reports(DbConn& conn) {
  std::vector<std::string> out;
  for (const KeptRange& r : kKeptRanges)
    for (const char* actor : {"productGroup", "category"})
      for (const char* filter : {R"({"arrayStatus":[57]})", R"({"arrayStatus":[7]})",
                                 R"({"arrayStatus":[57],"kindOfOrders":[1,2]})"})
        for (const char* sort_by : {"totalQuantity", "totalNetAmount", "totalMoneyProfit"})
          for (const char* page : {"1", "2"}) {
            const auto q = read_profit_advance_query(
                query_of({{"actor", actor}, {"startTime", r.start}, {"endTime", r.end}, {"sortBy", sort_by},
                           {"sortType", page[0] == '1' ? "DESC" : "ASC"}, {"page", page}, {"filter", filter}}));
            out.push_back(profit_sale_advance(conn, kShop, q.value()).value().dump());
          }
  return out;
}

// The product groups and categories fold the kept sums per product into the
// catalogue's groups as they are at the time of the report, so a product
// moved to another group or category moves its past lines with it, as the
// lines' join to the catalogue did; a group's product is its newest line's,
// and of products tied on that line's creation time the one whose line the
// former walk met first.
TEST(ProductLineGroups, KeptGroupsAndCategoriesFollowTheCatalogueAsTheLinesDo) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_kept(db.conn);
  // Groups of three products (p0, p10, p20 in none), categories of four;
  // pT1 and pT2, whose lines are equal, share a group, pT3 (no lines) too.
  ASSERT_TRUE(db.conn.exec(
      R"(UPDATE "Products" SET "groupId" = CASE WHEN CAST(substr("productId", 2) AS INTEGER) % 10 = 0 THEN NULL )"
      R"(ELSE 'g' || (CAST(substr("productId", 2) AS INTEGER) % 3) END, "categoryId" = CASE WHEN )"
      R"(CAST(substr("productId", 2) AS INTEGER) % 7 = 0 THEN NULL ELSE 'cat' || (CAST(substr("productId", 2) AS )"
      R"(INTEGER) % 4) END)"));
  ASSERT_TRUE(db.conn.exec(
      R"(INSERT INTO "Products" ("productId", "shopId", "productName", "groupId", "categoryId") VALUES )"
      R"(('pT1', 'S1', 'T1', 'gT', 'cat1'), ('pT2', 'S1', 'T2', 'gT', 'cat2'), ('pT3', 'S1', 'T3', 'gT', NULL))"));
  const auto compare = [&](const char* what, bool tied) -> std::vector<std::string> {
    SCOPED_TRACE(what);
    std::vector<std::string> kept;
    const auto statements = traced_statements(db.conn, [&] { kept = group_reports(db.conn); });
    EXPECT_TRUE(reads_kept_sums(statements));
    // The tied group's product read from its products' lines.
    EXPECT_EQ(std::ranges::any_of(statements, [](const std::string& s) {
      return s.find(R"(t."createdAt" IS ? ORDER BY t."time", t.rowid LIMIT 1)") != std::string::npos;
    }), tied);
    for (const char* actor : {"productGroup", "category"})
      for (const char* sort_by : {"totalQuantity", "totalMoneyProfit"})
        for (std::int64_t page : {0, 1}) {
          const auto q = read_profit_advance_query(
              query_of({{"actor", actor}, {"startTime", kKeptRanges[0].start}, {"endTime", kKeptRanges[0].end},
                         {"sortBy", sort_by}, {"sortType", page == 0 ? "DESC" : "ASC"},
                         {"page", std::to_string(page + 1)}}));
          const Json got = profit_sale_advance(db.conn, kShop, q.value()).value();
          const Json want = former_group_page(db.conn, std::string(actor) == "productGroup", {5, 7}, sort_by,
                                              page == 0 ? "DESC" : "ASC", page, kKeptRanges[0].start,
                                              kKeptRanges[0].end);
          EXPECT_EQ(got["result"].dump(), want["result"].dump()) << actor << " " << sort_by << " " << page;
          EXPECT_EQ(got["total"].dump(), want["total"].dump()) << actor << " " << sort_by << " " << page;
        }
    EXPECT_TRUE(db.conn.exec(R"(UPDATE "LocalKeptLineSums" SET "odd" = "odd" + 1)"));  // back to the lines
    EXPECT_EQ(kept, group_reports(db.conn));
    EXPECT_TRUE(db.conn.exec(R"(UPDATE "LocalKeptLineSums" SET "odd" = "odd" - 1)"));
    return kept;
  };
  // A range of whole days reads no line but its edge days'.
  const auto month = read_profit_advance_query(
      query_of({{"actor", "productGroup"}, {"startTime", kKeptRanges[0].start}, {"endTime", kKeptRanges[0].end}}));
  EXPECT_FALSE(reads_every_line(
      traced_statements(db.conn, [&] { (void)profit_sale_advance(db.conn, kShop, month.value()); })));
  const std::vector<std::string> before = compare("as seeded", true);
  EXPECT_TRUE(std::ranges::any_of(before, [](const std::string& a) { return a.find(R"("groupId":"gT")") != std::string::npos; }));
  // A product moved to another group and category, one leaving its group,
  // the tied pair's earlier line's product moved out of the pair's group.
  ASSERT_TRUE(db.conn.exec(
      R"(UPDATE "Products" SET "groupId" = 'g1', "categoryId" = 'cat3' WHERE "productId" = 'p5';)"
      R"(UPDATE "Products" SET "groupId" = NULL WHERE "productId" = 'p7';)"
      R"(UPDATE "Products" SET "groupId" = 'gX' WHERE "productId" = 'pT1')"));
  EXPECT_NE(compare("after the catalogue's edits", false), before);
}

// The lines per line employee of both reports over every range, status list
// and order.
std::vector<std::string> employee_reports(DbConn& conn) {
  std::vector<std::string> out;
  for (const KeptRange& r : kKeptRanges)
    for (const char* filter : {R"({"arrayStatus":[57]})", R"({"arrayStatus":[7]})",
                               R"({"arrayStatus":[57],"kindOfOrders":[1,2]})"}) {
      for (const char* sort_by : {"totalQuantity", "totalNetAmount", "totalMoneyProfit"})
        for (const char* sort_type : {"DESC", "ASC"}) {
          const auto q = read_profit_advance_query(
              query_of({{"actor", "lineEmployee"}, {"startTime", r.start}, {"endTime", r.end}, {"sortBy", sort_by},
                         {"sortType", sort_type}, {"filter", filter}}));
          out.push_back(profit_sale_advance(conn, kShop, q.value()).value().dump());
        }
      const auto q = read_sale_profit_query(
          "lineEmployee", query_of({{"startTime", r.start}, {"endTime", r.end}, {"filter", filter}}));
      out.push_back(sale_profit_report(conn, kShop, q.value()).value().dump());
    }
  return out;
}

// The lines per line employee read the kept sums per employee of the whole
// days and the lines of the edge days, and answer as the lines do (ties of
// sums and creation times, null employees, partial days).
TEST(ProductLineGroups, KeptEmployeeSumsAnswerAsTheLines) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed_kept(db.conn);
  // e9 and e8 get the same lines (equal sums and creation times).
  ASSERT_TRUE(db.conn.exec(
      R"(INSERT INTO "SellLines" ("orderLineId", "shopId", "productId", "orderStatus", "kindOfOrder", "quantity", )"
      R"("netAmount", "moneyProfit", "time", "createdAt", "employeeId") SELECT 'x' || e || "orderLineId", 'S1', )"
      R"("productId", 5, "kindOfOrder", "quantity", "netAmount", "moneyProfit", "time", "createdAt", e FROM )"
      R"("SellLines", (SELECT 'e9' AS e UNION ALL SELECT 'e8') WHERE "orderLineId" IN ('l7', 'l8', 'l70'))"));
  std::vector<std::string> kept;
  const auto statements = traced_statements(db.conn, [&] { kept = employee_reports(db.conn); });
  EXPECT_TRUE(std::ranges::any_of(
      statements, [](const std::string& s) { return s.find("LocalKeptEmployeeLineSums") != std::string::npos; }));
  const auto month = read_profit_advance_query(
      query_of({{"actor", "lineEmployee"}, {"startTime", kKeptRanges[0].start}, {"endTime", kKeptRanges[0].end}}));
  EXPECT_FALSE(reads_every_line(
      traced_statements(db.conn, [&] { (void)profit_sale_advance(db.conn, kShop, month.value()); })));
  ASSERT_TRUE(db.conn.exec(R"(UPDATE "LocalKeptEmployeeLineSums" SET "odd" = 1)"));  // back to the lines
  const std::vector<std::string> lines = employee_reports(db.conn);
  EXPECT_EQ(kept, lines);
  EXPECT_TRUE(std::ranges::any_of(kept, [](const std::string& a) { return a.find(R"("e8")") != std::string::npos; }));
}

}  // namespace product_line_groups_test
