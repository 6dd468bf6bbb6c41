// The goods-debt screens on a long book, on one connection opened as the
// server opens its store (memory security on): a shop of 200 contacts and
// 100 products with 50,000 goods-debt entries (a tenth on one busy
// contact). Times a contact's balances, the busy contact's entries with
// their balances, the contacts owing one product and a month of the book,
// each through its query check and operation, against hand-written
// statements reading the same rows in the same run, in turn (median of
// the rounds); then a multi-recall of 10 products with replacements,
// rolled back after each round, against the same entries, marks, stock and
// movement rows written by hand. Prints the ratios and the query plans of
// both sides (with MIREL_BENCH_TRACE set, the time of each statement).
//
//   debt_goods_bench [entries=50000] [contacts=200] [products=100] [rounds=15] [words...] [--no-memory-security]
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "debt_goods_shop.hpp"
#include "hand_page.hpp"
#include "modules/money/debt_goods_queries.hpp"
#include "modules/money/multi_recall.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace debt_goods_bench {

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

// ---- a multi-recall of 10 products with replacements ----

// Ten products the busy contact owes goods of (a live latest entry with a
// balance above 0), each handed back in full with two of the next product
// as a replacement: the balance is covered by the product's own goods and
// each replacement is the excess, owed back to the contact.
struct RecallCase {
  Json body;
  std::vector<std::pair<std::string, double>> own;  // product, balance handed back
  std::vector<std::string> replacements;
};

RecallCase multi_recall_case(DbConn& conn, const Session& s, const GoodsDebtShop& shop) {
  RecallCase c;
  Json info = Json::object();
  auto st = check(conn.prepare_uncached(
                      "SELECT productId, debtAmount FROM DebtGoods WHERE shopId = ? AND contactId = ? AND isLatest = 1 "
                      "AND aliveStatus = 1 AND debtAmount > 0 ORDER BY productId LIMIT 10"),
                  "owed");
  st.bind_all({s.shopId, shop.busy_contact});
  while (check(st.step(), "owed step")) c.own.emplace_back(st.text(0), st.real(1));
  if (c.own.size() < 10) die("the busy contact owes fewer than 10 products");
  for (std::size_t i = 0; i < c.own.size(); ++i) {
    const auto& [product, balance] = c.own[i];
    const std::string& replacement = c.own[(i + 1) % c.own.size()].first;
    c.replacements.push_back(replacement);
    info[product] = {{"recallItems",
                      {{{"productId", product}, {"itemQuantity", balance}, {"productName", "Vỏ"}},
                       {{"productId", replacement}, {"itemQuantity", 2}, {"productName", "Vỏ thay"}}}}};
  }
  c.body = check(check_multi_recall_body(Json{{"contactId", shop.busy_contact},
                                              {"time", "2025-01-02T03:00:00.000Z"},
                                              {"multiRecallInfo", std::move(info)}}),
                 "recall body");
  return c;
}

// The same writes by hand, one prepared statement each: per product the
// chain's latest mark moved to a new hand-back entry, the stock put back and
// a stock movement; per replacement an excess entry the other way with its
// stock and movement; the contact's goods totals once at the end. (The
// route also keeps each entry's recalled items and the listeners' other
// books; these are left out here.)
void recall_by_hand(DbConn& conn, const Session& s, const GoodsDebtShop& shop, const RecallCase& c) {
  const std::string now = format_now_iso();
  auto run = [&](std::string_view sql, const std::vector<SqlValue>& params) {
    auto st = check(conn.prepare(sql), "hand recall");
    st.bind_all_static(params);
    check(st.step(), "hand recall step");
  };
  auto entry = [&](const std::string& product, int type, double amount, double balance) {
    run("UPDATE DebtGoods SET isLatest = 0 WHERE shopId = ? AND contactId = ? AND productId = ? AND isLatest = 1",
        {s.shopId, shop.busy_contact, product});
    run("INSERT INTO DebtGoods (debtGoodsId, shopId, employeeId, contactId, productId, amount, note, time, type, "
        "aliveStatus, isLatest, debtAmount, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?)",
        {generate_uuid(), s.shopId, s.ownerId, shop.busy_contact, product, amount, std::string("Thu hồi vỏ"), now,
         std::int64_t{type}, balance, now, now});
    run("UPDATE Products SET noInventory = noInventory + ?, updatedAt = ? WHERE productId = ?", {amount, now, product});
    run("INSERT INTO WareHouses (warehouseId, shopId, employeeId, contactId, noProduct, noQuantity, time, type, action, "
        "createdAt, updatedAt) VALUES (?, ?, ?, ?, 1, ?, ?, 1, 1, ?, ?)",
        {generate_uuid(), s.shopId, s.ownerId, shop.busy_contact, amount, now, now, now});
  };
  for (const auto& [product, balance] : c.own) entry(product, 22, balance, 0);
  for (const std::string& product : c.replacements) entry(product, 1, 2, -2);
  run("UPDATE Contacts SET debtGoodsFromBuyer = (SELECT COALESCE(SUM(debtAmount), 0) FROM DebtGoods WHERE shopId = ? "
      "AND contactId = ? AND isLatest = 1 AND debtAmount > 0), updatedAt = ? WHERE contactId = ?",
      {s.shopId, shop.busy_contact, now, shop.busy_contact});
}

// Each round in its own transaction, rolled back, so every round books the
// same recall on the same book.
void measure_multi_recall(DbConn& conn, const Session& s, const GoodsDebtShop& shop, int rounds) {
  const RecallCase c = multi_recall_case(conn, s, shop);
  auto route = [&] {
    auto tx = check(Transaction::begin(conn), "begin");
    check(process_multi_recall(conn, s, c.body), "processMultiRecall");
    (void)tx;  // rolled back when it goes
    return 0;
  };
  auto hand = [&] {
    auto tx = check(Transaction::begin(conn), "begin");
    recall_by_hand(conn, s, shop, c);
    (void)tx;  // rolled back when it goes
    return 0;
  };
  TableStatementLog log("DebtGoods");
  log.attach(conn);
  route();
  TableStatementLog::detach(conn);
  if (std::getenv("MIREL_BENCH_TRACE")) {
    StatementProfile profile;
    profile.attach(conn);
    route();
    StatementProfile::detach(conn);
    profile.print();
  }
  const auto [route_ms, hand_ms] = alternating_medians(rounds, route, hand);
  std::printf("%-58s %9.2f %9.2f %7.2f %7zu\n", "POST /debtGoods/processMultiRecall: 10 products, replacements",
              route_ms, hand_ms, route_ms / hand_ms, c.own.size() + c.replacements.size());
  std::printf("  the route's statements on DebtGoods:\n");
  print_list_plans(conn, log.sql);
}

}  // namespace

int run(int argc, char** argv) {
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
          " FROM DebtGoods d INDEXED BY DebtGoods_shopId_contactId_isLatest" + with_product +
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
  for (const GoodsRead& read : reads)
    if (args.words.empty() || std::ranges::any_of(args.words, [&](const std::string& w) {
          return read.what.find(w) != std::string::npos;
        }))
      measure(conn, read, rounds);
  if (args.words.empty() || std::ranges::find(args.words, "processMultiRecall") != args.words.end())
    measure_multi_recall(conn, s, shop, rounds);
  return 0;
}

}  // namespace debt_goods_bench

MIREL_BENCH(debt_goods,
            "[entries] [contacts] [products] [rounds]: the goods-debt screens (a contact's balances, the busy "
            "contact's entries, the contacts owing one product, a month of the book) and a multi-recall of 10 "
            "products over 50,000 entries against hand-written statements of the same rows (ratios and query "
            "plans).",
            debt_goods_bench::run)
