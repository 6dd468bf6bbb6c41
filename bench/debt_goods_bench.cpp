// The goods-debt screens on a long book, on one connection opened as the
// server opens its store (memory security on): a shop of 200 contacts and
// 100 products with 50,000 goods-debt entries (a tenth on one busy
// contact). Times a contact's balances, the busy contact's entries with
// their balances, the contacts owing one product and a month of the book,
// each through its query check and operation, against hand-written
// statements reading the same rows in the same run, in turn (median of
// the rounds). Prints the ratios and the query plans of both sides.
//
//   debt_goods_bench [entries=50000] [contacts=200] [products=100] [rounds=15] [--no-memory-security]
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.hpp"
#include "debt_goods_shop.hpp"
#include "hand_page.hpp"
#include "modules/money/debt_goods_queries.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::bench;

namespace {

using HandStatement = std::pair<std::string, std::vector<SqlValue>>;

struct GoodsRead {
  std::string what;
  std::function<Json()> route;
  std::vector<HandStatement> hand;
  const char* rows_key;  // the answer's list whose size is printed
};

// Steps through every row of each statement, reading every column once; the
// rows read.
std::size_t read_by_hand(DbConn& conn, const std::vector<HandStatement>& statements) {
  std::size_t rows = 0;
  for (const auto& [sql, params] : statements) {
    auto stmt = check(conn.prepare(sql), "prepare");
    stmt.bind_all(params);
    while (check(stmt.step(), "step")) {
      for (int c = 0; c < stmt.column_count(); ++c) (void)stmt.text(c);
      ++rows;
    }
    sqlite3_reset(stmt.raw());
  }
  return rows;
}

void print_hand_plans(DbConn& conn, const std::vector<HandStatement>& statements) {
  for (const auto& [sql, params] : statements) {
    std::printf("    %.150s%s\n", sql.c_str(), sql.size() > 150 ? "..." : "");
    auto plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    plan.bind_all(params);
    while (check(plan.step(), "plan step")) std::printf("      %s\n", plan.text(3).c_str());
  }
}

void measure(DbConn& conn, const GoodsRead& read, int rounds) {
  TableStatementLog log("DebtGoods");
  log.attach(conn);
  const Json answer = read.route();
  TableStatementLog::detach(conn);
  const std::size_t listed = field_or_null(answer, read.rows_key).size();
  if (listed == 0) die(read.what + ": the route listed nothing");
  // With MIREL_BENCH_TRACE set: the time SQLite spent per statement of the route.
  if (std::getenv("MIREL_BENCH_TRACE")) {
    StatementProfile profile;
    profile.attach(conn);
    (void)read.route();
    StatementProfile::detach(conn);
    profile.print();
  }
  const auto [route, hand] = alternating_medians(rounds, read.route, [&] { return read_by_hand(conn, read.hand); });
  std::printf("%-58s %9.2f %9.2f %7.2f %7zu\n", read.what.c_str(), route, hand, route / hand, listed);
  std::printf("  the route's statements on DebtGoods:\n");
  print_list_plans(conn, log.sql);
  std::printf("  hand-written:\n");
  print_hand_plans(conn, read.hand);
}

template <class Check, class Op>
std::function<Json()> through(DbConn& conn, const Session& s, Check check_query, Op op, QueryParams query) {
  return [&conn, s, check_query, op, query] {
    return check(op(conn, s, check(check_query(query), "query")), "route");
  };
}

}  // namespace

int main(int argc, char** argv) {
  BenchArgs args = parse_bench_args(argc, argv);
  const GoodsDebtShopSize size{.contacts = args.number(1, 200), .products = args.number(2, 100),
                               .entries = args.number(0, 50000)};
  const int rounds = args.number(3, 15);
  BenchDir dir("debt-goods-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const Session s{"bench-shop", "bench-owner"};
  GoodsDebtShop shop;
  const double built = seconds_of([&] { shop = build_goods_debt_shop(conn, s, size); });
  std::printf("%d goods-debt entries over %d contacts and %d products, built in %.1f s; %s\n", size.entries,
              size.contacts, size.products, built, args.settings_label());

  // The hand-written side reads the same rows with their attached columns
  // in one joined statement each (and the count), on the index the route
  // names; it leaves out the list fields kept in side tables (images,
  // properties, noteImages, recallItems), which the route assembles.
  const SqlValue shop_id(s.shopId), busy(shop.busy_contact), product(shop.products.front());
  const std::string product_columns = "p.productName, p.productId, p.ratioToBaseUnit, p.skuCode, p.unit, p.unitBase";
  const std::string contact_columns = "c.phone, c.fullName, c.contactId";
  const std::string with_product = " LEFT JOIN Products p ON p.productId = d.productId";
  const std::string with_contact = " LEFT JOIN Contacts c ON c.contactId = d.contactId";
  const std::string newest = " ORDER BY d.time DESC, d.rowid DESC";
  const HandStatement balances = {
      "SELECT d.debtAmount, d.productId, d.createdAt, " + product_columns +
          " FROM DebtGoods d INDEXED BY DebtGoods_shopId_contactId" + with_product +
          " WHERE d.shopId = ? AND d.contactId = ? AND d.isLatest = 1 AND d.debtAmount <> 0" + newest,
      {shop_id, busy}};
  const std::string remain_where =
      " FROM DebtGoods d INDEXED BY DebtGoods_shopId_productId_isLatest"
      " WHERE d.shopId = ? AND d.productId = ? AND d.isLatest = 1 AND d.debtAmount > 0";
  // June 2024 in UTC+7, as the route writes the times.
  const SqlValue from("2024-05-31T17:00:00.000Z"), to("2024-06-30T16:59:59.000Z");
  const std::string month_where = " WHERE d.shopId = ? AND d.time >= ? AND d.time <= ?";

  const std::vector<GoodsRead> reads = {
      {"GET /debtGoods/infoToRecall: the busy contact",
       through(conn, s, check_goods_info_to_recall_query, goods_debt_info_to_recall,
               route_query({{"contactId", shop.busy_contact}, {"type", "2"}})),
       {balances},
       "remainDebtGoodsBuyer"},
      {"GET /debtGoods/listOfCustomer: the busy contact, page 1",
       through(conn, s, check_customer_debt_goods_query, list_customer_debt_goods,
               route_query({{"contactId", shop.busy_contact}})),
       {{"SELECT d.*, " + product_columns + " FROM DebtGoods d INDEXED BY DebtGoods_shopId_contactId" + with_product +
             " WHERE d.shopId = ? AND d.contactId = ?" + newest + " LIMIT 10000",
         {shop_id, busy}},
        balances},
       "debtGoods"},
      {"GET /debtGoods/remainByProduct: type 2, page 1 with count",
       through(conn, s, check_goods_remain_by_product_query, list_goods_remain_by_product,
               route_query({{"productId", shop.products.front()}, {"type", "2"}})),
       {{"SELECT COUNT(*)" + remain_where, {shop_id, product}},
        {"SELECT d.*, " + contact_columns + remain_where.substr(0, remain_where.find(" WHERE")) + with_contact +
             remain_where.substr(remain_where.find(" WHERE")) + newest + " LIMIT 20",
         {shop_id, product}}},
       "debtGoods"},
      {"GET /debtGoods/record: a month, page 1 with count",
       through(conn, s, check_debt_goods_record_query, debt_goods_record,
               route_query({{"startTime", "2024-06-01"}, {"endTime", "2024-06-30T23:59:59"}})),
       {{"SELECT COUNT(*) FROM DebtGoods d" + month_where, {shop_id, from, to}},
        {"SELECT d.*, " + contact_columns + ", " + product_columns + " FROM DebtGoods d" + with_contact +
             with_product + month_where + newest + " LIMIT 20",
         {shop_id, from, to}}},
       "debtGoods"},
  };
  std::printf("%-58s %9s %9s %7s %7s\n", "median ms", "route", "hand", "ratio", "rows");
  for (const GoodsRead& read : reads) measure(conn, read, rounds);
  return 0;
}
