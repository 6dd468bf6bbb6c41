// The dashboard (GET /notify/shop/overview for a day, a month and a year) and
// the activity report of a full week, on a shop of 100,000 orders with
// 300,000 lines over a year, 100,000 cash-book rows, 30,000 pay-book and
// 10,000 goods-debt entries, 60,000 stock vouchers and 20,000 products, on
// one connection opened as the server opens its store (memory security on
// unless --no-memory-security, labelled). Each operation is called as its
// route calls it (no HTTP) and, in turn, the very statements it ran are
// replayed bare on the same connection (captured with their values written
// in, prepared once, every cell read without building JSON). Prints the
// medians, the ratios and the query plans of the statements.
//
//   report_overview_bench [rounds=9] [--no-memory-security]
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "statement_replay.hpp"
#include "modules/report/activity_request.hpp"
#include "modules/report/shop_overview.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace report_overview_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShop{"bench-shop", "bench-owner"};
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kCashBooks = 100000;
constexpr int kPayBooks = 30000;
constexpr int kDebtGoods = 10000;
constexpr int kVouchers = 60000;
constexpr int kProducts = 20000;
constexpr int kContacts = 5000;
constexpr std::int64_t kYearStart = 1704042000000;  // 2024-01-01 at UTC+7
constexpr std::int64_t kYear = 366 * kDayMillis;
// Statuses in turn: three in ten are delivered (5) or returned goods (7).
constexpr int kStatuses[] = {5, 4, 1, 2, 5, 6, 7, 3, 4, 1};

std::string at(std::int64_t millis) { return *format_time_millis(millis); }
// The i-th of n instants spread over the year.
std::int64_t spread(int i, int n) { return kYearStart + static_cast<std::int64_t>(i) * (kYear / n); }

// Rows are tied together by index: order_ids, products and contacts keep the generated ids in
// insertion order, and later tables pick from them by arithmetic on their own row number. The
// orders must therefore be built before the books and debts that refer to them.
void build_shop(DbConn& conn, std::vector<std::string>& order_ids) {
  auto tx = check(Transaction::begin(conn), "begin");
  // The ids given here are the ones the cash books use below: cash and bank as typeOfMoneyId, in-1
  // and fee-1 as classifyId.
  check(insert_row(conn, "Shops",
                   {{"shopId", kShop.shopId},
                    {"shopName", "Bench"},
                    {"noCustomer", kContacts},
                    {"typesOfMoney", {{{"id", "cash"}, {"label", "Tiền mặt"}}, {{"id", "bank"}, {"label", "Thẻ"}}}},
                    {"incomeClassifies", {{{"id", "in-1"}, {"label", "Bán hàng"}}, {{"id", "in-2"}, {"label", "Khác"}}}},
                    {"feeClassifies", {{{"id", "fee-1"}, {"label", "Điện"}}}}}),
        "shop");
  for (const char* e : {"bench-owner", "E1", "E2", "E3"})
    check(insert_row_only(conn, "Employees", {{"userId", e}, {"shopId", kShop.shopId}, {"nameUserInShop", e}}), "employee");
  std::vector<std::string> products, contacts;
  for (int i = 0; i < kProducts; ++i) {
    products.push_back(generate_uuid());
    // The remainders set the mix. 400 products are inactive, and since multiples of 50 are even,
    // all of those have inventory enabled. Prices run from 1000 to 1699 around the fixed cost of
    // 1200, so both losses and gains occur.
    check(insert_row_only(conn, "Products",
                          {{"productId", products.back()}, {"shopId", kShop.shopId}, {"productName", "SP " + std::to_string(i)},
                           {"active", i % 50 != 0}, {"enableInventory", i % 2 == 0}, {"noInventory", i % 9},
                           {"outOfStock", i % 13 == 0}, {"price", 1000 + i % 700}, {"priceCost", 1200},
                           {"isIngredient", i % 17 == 0}},
                          {.new_key = true}),
          "product");
  }
  for (int i = 0; i < kContacts; ++i) {
    contacts.push_back(generate_uuid());
    Json row = {{"contactId", contacts.back()}, {"shopId", kShop.shopId}, {"fullName", "KH " + std::to_string(i)},
                {"active", true}, {"debtFromBuyer", i % 3 == 0 ? 5000 : 0}};
    if (i % 3 == 0) row["remindTimeDebt"] = at(spread(i, kContacts));
    check(insert_row_only(conn, "Contacts", row, {.new_key = true}), "contact");
  }
  const char* employees[] = {"bench-owner", "E1", "E2", "E3"};
  for (int i = 0; i < kOrders; ++i) {
    // Orders lie 316,224 ms apart, which puts about 273 in a day and 8,200 in thirty days.
    const std::int64_t t = spread(i, kOrders);
    const int status = kStatuses[i % 10];
    // Every twentieth order is a return: kStatuses gives it status 1, and the order row takes 7
    // instead. All 5,000 returns fall to E3, since 19 % 4 is 3.
    const bool is_return = i % 20 == 19;
    order_ids.push_back(generate_uuid());
    // A contact gets 20 orders, each 5,000 after the last. As 5,000 is a multiple of 20, they all
    // share one status and one employee: contact 0 has delivered orders only.
    Json order = {{"orderId", order_ids.back()}, {"shopId", kShop.shopId}, {"contactId", contacts[i % kContacts]},
                  {"employeeId", employees[i % 4]}, {"kindOfOrder", is_return ? -1 : 1 + i % 3},
                  {"statusOfOrder", is_return ? 7 : status}, {"orderCode", "HD" + std::to_string(i)},
                  {"time", at(t)}, {"changeStatusTime", at(t + 3'600'000)}, {"productAmount", 300000},
                  {"netAmount", 280000}, {"moneyPay", 200000}, {"moneyDiscount", 20000}, {"moneyCost", 150000}};
    // The order before it is there to refer to, because the first return is order 19, and it is
    // not a return itself.
    if (is_return) order["extraInfo"] = {{"referName", "Sell_Order"}, {"referId", order_ids[i - 1]}};
    check(insert_row_only(conn, "SellOrders", order), "order");
    // Lines walk through the products in sequence, so the three of an order differ and each
    // product gets 15 lines: order 1 takes products 3, 4 and 5.
    for (int l = 0; l < kLinesPerOrder; ++l)
      check(insert_row_only(conn, "SellLines",
                            {{"orderLineId", generate_uuid()}, {"orderId", order_ids.back()}, {"shopId", kShop.shopId},
                             {"productId", products[(i * 3 + l) % kProducts]}, {"quantity", 1 + l},
                             {"orderStatus", status}, {"time", at(t)}},
                            {.new_key = true}),
            "line");
  }
  std::vector<std::string> debts;
  for (int i = 0; i < kPayBooks; ++i) {
    const std::int64_t t = spread(i, kPayBooks);
    const std::string id = generate_uuid();
    const int type = i % 3 == 0 ? 2 : i % 3 == 1 ? 22 : 1;
    Json row = {{"payBookId", id}, {"shopId", kShop.shopId}, {"employeeId", employees[i % 4]},
                {"contactId", contacts[i % kContacts]}, {"type", type}, {"amount", 50000}, {"time", at(t)},
                {"typeOfMoneyId", "cash"}, {"aliveStatus", 1}};
    if (type == 2) {
      row["referFromName"] = "Sell_Order";
      // i is a multiple of 3 here and i * 3 stays below 90,000, so the modulo never wraps.
      // Pay-book rows are spaced wider than three orders, so a row is never earlier than its
      // order: row 3000 comes about 3.7 days after order 9000.
      row["referFromId"] = order_ids[(i * 3) % kOrders];
      debts.push_back(id);
    } else if (type == 22 && !debts.empty()) {
      // The last id in debts is that of the row just before this one, so each type 2 row is named
      // by one type 22 row for its full 50,000.
      row["payForIds"] = {debts.back()};
      row["mapAmount"] = {{debts.back(), 50000}};
    }
    check(insert_row_only(conn, "PayBooks", row), "pay book");
  }
  for (int i = 0; i < kCashBooks; ++i) {
    // Type and classifyId follow the same parity, so type 1 always goes with in-1 and type 2 with
    // fee-1. Parity shapes the amounts too: 1000, 3000 up to 49000 for type 1, and 2000 up to
    // 50000 for type 2.
    Json row = {{"cashBookId", generate_uuid()}, {"shopId", kShop.shopId}, {"employeeId", employees[i % 4]},
                {"contactId", contacts[i % kContacts]}, {"type", 1 + i % 2}, {"amount", 1000.0 * (1 + i % 50)},
                {"classifyId", i % 2 == 0 ? "in-1" : "fee-1"}, {"typeOfMoneyId", i % 3 == 0 ? "bank" : "cash"},
                {"time", at(spread(i, kCashBooks))}};
    // The rows that name an order are the same third that has bank as its money. With as many cash
    // books as orders, row i names order i and has the same time.
    if (i % 3 == 0) {
      row["referFromName"] = "Sell_Order";
      row["referFromId"] = order_ids[i % kOrders];
    }
    check(insert_row_only(conn, "CashBooks", row, {.new_key = true}), "cash book");
  }
  // Entry i names order 10 * i, which has the same time, as there are ten orders to an entry.
  // Orders at multiples of ten have status 5, so each entry belongs to a delivered order.
  for (int i = 0; i < kDebtGoods; ++i)
    check(insert_row_only(conn, "DebtGoods",
                          {{"debtGoodsId", generate_uuid()}, {"shopId", kShop.shopId}, {"employeeId", employees[i % 4]},
                           {"contactId", contacts[i % kContacts]}, {"productId", products[i % kProducts]},
                           {"type", i % 2 == 0 ? 2 : 22}, {"amount", 2}, {"time", at(spread(i, kDebtGoods))},
                           {"referFromName", "Sell_Order"}, {"referFromId", order_ids[(i * 10) % kOrders]},
                           {"aliveStatus", 1}},
                          {.new_key = true}),
          "goods debt");
  for (int i = 0; i < kVouchers; ++i)
    check(insert_row_only(conn, "WareHouses",
                          {{"warehouseId", generate_uuid()}, {"shopId", kShop.shopId}, {"type", i % 3},
                           {"netAmount", 10000.0 * (1 + i % 20)}, {"time", at(spread(i, kVouchers))}},
                          {.new_key = true}),
          "voucher");
  check(tx.commit(), "commit");
  // SQLite weighs its indexes by statistics taken from the tables, so this comes once the rows are
  // in and before any statement is timed or its plan printed.
  check(refresh_planner_statistics(conn), "planner statistics");
}


}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = std::max(args.number(0, 9), 1);
  // Declared ahead of conn so that it is destroyed after it: the connection closes first.
  BenchDir dir("report-overview-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  std::vector<std::string> orders;
  const double built = seconds_of([&] { build_shop(conn, orders); });
  std::printf("%d orders (%d lines), %d cash-book, %d pay-book, %d goods-debt rows, %d vouchers, %d products: "
              "built in %.1f s; %s\n",
              kOrders, kOrders * kLinesPerOrder, kCashBooks, kPayBooks, kDebtGoods, kVouchers, kProducts, built,
              args.settings_label());

  const std::int64_t mid = kYearStart + 180 * kDayMillis;
  struct Case {
    std::string name;
    std::function<Json()> route;
  };
  std::vector<Case> cases;
  for (const auto& [name, days] : {std::pair{"day", 1}, std::pair{"month", 30}, std::pair{"year", 366}}) {
    // The end is the last millisecond of the range, so a day stops just short of the next
    // midnight. The third value stays mid even for the year, whose range starts 180 days earlier.
    const ShopOverviewQuery q{at(days == 366 ? kYearStart : mid), at((days == 366 ? kYearStart : mid) + days * kDayMillis - 1),
                              at(mid)};
    cases.push_back({std::string("GET /notify/shop/overview, a ") + name,
                     [&conn, q] { return check(shop_overview(conn, kShop, q), "overview"); }});
  }
  ActivityRequest week;
  week.start = at(mid);
  week.end = at(mid + 7 * kDayMillis);
  // Seven orders in twenty have status 5 or 7 (remainders 0, 4, 6, 10, 14, 16 and 19), about 670
  // of the 1,900 in a week.
  week.array_status = Json::array({5, 7});
  week.time_type = "time";
  week.client_offset = -7;
  week.offset_hours = -7;
  cases.push_back({"POST /notify/report/activityData, a week",
                   [&conn, week] { return check(activity_report(conn, kShop, week), "activity"); }});

  for (const Case& c : cases) {
    Json answer;
    // This run is not timed: it yields the statements to replay and the answer whose rows are
    // counted.
    const std::vector<std::string> sql = capture_statements(conn, [&] { answer = c.route(); });
    if (answer.contains("rows")) std::printf("%s: %zu rows\n", c.name.c_str(), answer["rows"].size());
    std::printf("query plans of %s:\n", c.name.c_str());
    print_statement_plans(conn, sql, 150);
    ReplayedStatements bare(conn, sql);
    // The route's time includes writing its JSON as text, while the bare side only reads cells, so
    // the ratio shows what the route adds to its SQL.
    const auto [route_ms, hand_ms] = alternating_medians(rounds, [&] { return c.route().dump(); }, [&] { return bare.run(); });
    std::printf("%-48s route %8.2f ms  bare %8.2f ms  ratio %5.2f\n", c.name.c_str(), route_ms, hand_ms,
                route_ms / hand_ms);
  }
  return 0;
}

}  // namespace report_overview_bench

MIREL_BENCH(report_overview,
            "[rounds]: the dashboard for a day, a month and a year and the activity report of a week over a year "
            "of a busy shop, against the same statements replayed bare (prints ratios and plans).",
            report_overview_bench::run)
