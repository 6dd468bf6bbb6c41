// The rent order list (GET /rentOrder/listV34's operation) on a shop of
// 20,000 rentals of every status and 20,000 sales (which it must never
// show), on one connection opened as the server opens its store (memory
// security on): the first page with its counters, totals and deposits and
// page 50, each without and with a status filter, against hand-written
// prepared statements of the same count, deposit and page queries in the
// same run. Prints the times, the ratios store / hand-written (goal: at most
// 2, and each page under 50 ms), the deposit totals read through the record
// store (every rental's whole extraInfo, as the list read them before)
// against the leaf read and the hand-written statement, and the query plans
// of every statement the list ran on SellOrders; fails when one of them
// scans the table without an index, a sale is listed or the two deposit
// reads differ, or a page's plan sorts; rentals=0 measures the first
// pages of a shop without rentals. MIREL_BENCH_TRACE=1 prints the time SQLite spent per
// statement of the list.
//
//   rent_list_bench [rentals=20000] [sales=20000] [contacts=2000] [rounds=7] [--no-memory-security]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "list_rows.hpp"
#include "sell_orders_hand.hpp"
#include "modules/rent_order/rent_deposit_totals.hpp"
#include "modules/rent_order/rent_list.hpp"
#include "modules/rent_order/rent_list_filter.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace rent_list_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The i-th rental: statuses 1-6 in turn, returned ones owing money back in
// two of three, with the extra info the rent routes leave (payment lists,
// their totals, the money sources).
Json rent_list_row(const Session& session, int i, int contacts, const std::string& time) {
  const int status = 1 + i % 6;
  Json order = sell_list_row(session, i, contacts, 3, status, 0, time);
  order["orderCode"] = "CT-" + std::to_string(100000 + i);
  const double net = order["netAmount"].get<double>();
  const double deposit = 50000.0 * (1 + i % 5);
  const Json pay = {{"paymentId", "pay-" + std::to_string(i)},
                    {"moneyPay", deposit},
                    {"typeOfMoneyId", "cash"},
                    {"time", time},
                    {"employeeId", session.ownerId}};
  Json extra = {{"depositHoldDatePays", {pay}},
                {"pickupPays", status >= 4 ? Json::array({pay}) : Json::array()},
                {"depositHoldDate", deposit},
                {"moneyCreate", deposit},
                {"moneyPickup", status >= 4 ? deposit : 0},
                {"cashback", 0},
                {"arrayCashback", Json::array()},
                {"depositWarrant", std::max(0.0, deposit * 2 - net)},
                {"mapTypeOfMoney", {{"moneyCreate", "cash"}, {"moneyPickup", "cash"}}}};
  if (status == 5) {
    extra["needReturnMoney"] = i % 3 == 0 ? 0.0 : deposit;
    order["returnLevel"] = i % 3 == 0 ? 0 : i % 3 == 1 ? 10 : 11;
  }
  order["extraInfo"] = std::move(extra);
  order["moneyFromCustomer"] = status >= 4 ? deposit * 2 : deposit;
  order["deliveringTime"] = time;
  order["appointmentTime"] = time;
  return order;
}

void build_shop(DbConn& conn, const Session& session, int rentals, int sales, int contacts) {
  auto tx = check(Transaction::begin(conn), "begin");
  insert_list_shop(conn, session, contacts);
  const std::int64_t start = 1704067200000;  // 2024-01-01
  for (int i = 0; i < std::max(rentals, sales); ++i) {
    const std::string time = *format_time_millis(start + std::int64_t(i) * 600000);
    if (i < rentals) {
      Json order = rent_list_row(session, i, contacts, time);
      order["orderId"] = "rent-" + std::to_string(i);
      check(insert_row_only(conn, "SellOrders", order), "rental");
    }
    if (i < sales) {
      Json order = sell_list_row(session, i, contacts, 1, 1 + i % 6, 0, time);
      order["orderId"] = "sale-" + std::to_string(i);
      check(insert_row_only(conn, "SellOrders", order), "sale");
    }
  }
  check(tx.commit(), "commit shop");
}

// Every SellOrders field, in the model's order (orderId first).
std::vector<std::string> every_field_name() {
  std::vector<std::string> names;
  for (const Field& f : lookup_model("SellOrders").fields) names.push_back(f.name);
  return names;
}

// Hand-written prepared statements of the list: the status groups (no
// status condition), the deposit totals (only the extra-info members they
// sum), and the page with every field of its rows (main columns, list side
// rows, leaves) and its customers.
class HandRentList {
 public:
  explicit HandRentList(DbConn& conn) : conn_(conn), rows_(conn, every_field_name()) {}

  // `status` 0: every status but 3 and 6 on the page and the deposits.
  std::size_t run(const std::string& shop, std::int64_t status, bool summary, std::int64_t offset) {
    const std::string where = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = 3";
    const std::string listed = where + (status ? " AND \"statusOfOrder\" = ?" : " AND \"statusOfOrder\" NOT IN (3, 6)");
    std::vector<SqlValue> params{shop};
    if (status) params.emplace_back(status);
    std::size_t read = 0;
    if (summary) {
      auto st = check(conn_.prepare("SELECT \"statusOfOrder\", COUNT(*), TOTAL(\"netAmount\"), "
                                    "TOTAL(\"moneyFromCustomer\"), TOTAL(\"noProduct\"), TOTAL(\"noQuantity\") FROM "
                                    "\"SellOrders\"" +
                                    where + " GROUP BY 1"),
                      "count");
      st.bind_all({shop});
      while (check(st.step(), "count step")) sums_.push_back(st.real(2) + st.real(3));
      read += sums_.size();
      sums_.push_back(deposit_total(shop, status));
      ++read;
    }
    auto page = check(conn_.prepare("SELECT " + rows_.columns() + " FROM \"SellOrders\"" + listed +
                                    " ORDER BY \"time\" DESC, +rowid DESC LIMIT 20 OFFSET " + std::to_string(offset)),
                      "page");
    page.bind_all(params);
    return read + rows_.read_page(page, "contactId");
  }

  // The deposit statement alone: the extra-info leaves it sums.
  double deposit_total(const std::string& shop, std::int64_t status) {
    std::vector<SqlValue> params{shop};
    if (status) params.emplace_back(status);
    auto deposit = check(
        conn_.prepare("SELECT o.\"statusOfOrder\", a.\"path\", a.\"kind\", a.\"value\" FROM \"SellOrders\" o CROSS JOIN "
                      "\"Attrs\" a ON a.\"tbl\" = 'SellOrders' AND a.\"id\" = o.\"orderId\" AND a.\"col\" = "
                      "'extraInfo' AND a.\"path\" IN ('depositHoldDate', 'depositWarrant', 'needReturnMoney', "
                      "'cashback') WHERE \"shopId\" = ? AND \"kindOfOrder\" = 3" +
                      std::string(status ? " AND \"statusOfOrder\" = ?" : " AND \"statusOfOrder\" NOT IN (3, 6)") +
                      " AND (\"statusOfOrder\" IN (2, 4) OR (\"statusOfOrder\" = 5 AND \"returnLevel\" IN (10, 11)))"),
        "deposit");
    deposit.bind_all(params);
    double total = 0;
    while (check(deposit.step(), "deposit step")) total += deposit.real(3);
    return total;
  }

 private:
  DbConn& conn_;
  HandOrderRows rows_;
  std::vector<double> sums_;
};

// The deposit totals as the list read them before they were read from the
// leaves: every listed rental's whole extraInfo through the record store.
Json record_store_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions) {
  using F = StoreFilter;
  conditions.push_back(
      F::Or({F::Eq("statusOfOrder", 2), F::Eq("statusOfOrder", 4),
             F::And({F::Eq("statusOfOrder", 5), F::In("returnLevel", {10, 11})})}));
  auto rows = check(select_rows(conn, "SellOrders",
                                StoreQuery{.filters = std::move(conditions),
                                           .columns = std::vector<FieldName>{"orderId", "extraInfo", "statusOfOrder"}}),
                    "record-store deposits");
  double hold = 0, warrant = 0, cashback = 0;
  for (const Json& row : rows) {
    const Json& extra = object_field_or_null(row, "extraInfo");
    switch (integer_field(row, "statusOfOrder")) {
      case 2:
        hold += number_field(extra, "depositHoldDate");
        break;
      case 4:
        warrant += number_field(extra, "depositWarrant");
        break;
      case 5:
        cashback += number_field(extra, "needReturnMoney") - number_field(extra, "cashback");
        break;
      default:
        break;
    }
  }
  return {{"depositHoldDate", make_json_number(hold)},
          {"depositWarrant", make_json_number(warrant)},
          {"depositCashback", make_json_number(cashback)}};
}

// The deposit read of the first page three ways: the record-store read the
// list used before, the leaf read it uses now and the hand-written
// statement; the first two must agree.
void compare_deposit_reads(DbConn& conn, const Session& session, HandRentList& hand, int rounds) {
  std::printf("%-54s %10s %10s %10s\n", "deposit totals (median of rounds)", "before ms", "now ms", "hand ms");
  for (const std::int64_t status : {std::int64_t{0}, std::int64_t{4}}) {
    const Json query = status ? Json{{"statusOfOrder", std::to_string(status)}} : Json::object();
    const SellOrderListParams params = read_rent_list_params(query);
    std::vector<StoreFilter> listed = rent_list_conditions(session.shopId, params);
    listed.push_back(status ? StoreFilter::Eq("statusOfOrder", status) : StoreFilter::NotIn("statusOfOrder", {3, 6}));
    std::vector<double> before_times, now_times, hand_times;
    Json before, now = Json::object();
    for (int r = 0; r < rounds; ++r) {
      auto begin = Clock::now();
      before = record_store_deposit_totals(conn, listed);
      before_times.push_back(ms_since(begin));
      begin = Clock::now();
      check(add_rent_deposit_totals(conn, listed, now), "leaf deposits");
      now_times.push_back(ms_since(begin));
      begin = Clock::now();
      (void)hand.deposit_total(session.shopId, status);
      hand_times.push_back(ms_since(begin));
    }
    if (before != now) die("the leaf read gives " + dump_json(now) + ", the record store " + dump_json(before));
    const double b = median_of(before_times), n = median_of(now_times), h = median_of(hand_times);
    std::printf("%-54s %10.2f %10.2f %10.2f   before/hand %.2f, now/hand %.2f\n",
                status ? "status 4 (renting)" : "every listed status", b, n, h, b / h, n / h);
  }
}

// The page statements (those with a LIMIT) read their rows in the list's
// order from an index: a sort, even of the right part of the order only,
// reads every listed row (and on a shop without rentals still costs its
// sorter). Exits 1 when one sorts.
void check_page_plans(DbConn& conn, const std::set<std::string>& statements) {
  for (const std::string& sql : statements) {
    if (sql.find(" LIMIT ") == std::string::npos) continue;
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    while (check(st.step(), "plan step"))
      if (st.text(3).find("TEMP B-TREE") != std::string::npos) die("the list's page sorts: " + st.text(3));
  }
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rentals = args.number(0, 20000);
  const int sales = args.number(1, 20000);
  const int contacts = args.number(2, 2000);
  const int rounds = args.number(3, 7);
  BenchDir dir("rent-list-bench");
  DbConn conn = open_list_bench_db(dir, args);
  const Session session{"bench-shop", "bench-owner"};
  auto start = Clock::now();
  build_shop(conn, session, rentals, sales, contacts);
  std::printf("%d rentals (statuses 1-6) and %d sales, %d customers: built in %.0f ms; %s\n", rentals, sales,
              contacts, ms_since(start), args.settings_label());

  struct Case {
    const char* what;
    Json params;
    std::int64_t status;
    bool summary;
    std::int64_t offset;
  };
  const Case cases[] = {
      {"first page, with countData, statisticInfo, deposits", Json::object(), 0, true, 0},
      {"page 50", {{"page", "50"}}, 0, false, 49 * 20},
      {"first page of status 4 (renting)", {{"statusOfOrder", "4"}}, 4, true, 0},
      {"page 50 of status 4", {{"statusOfOrder", "4"}, {"page", "50"}}, 4, false, 49 * 20},
  };
  // An empty shop (rentals=0) has no later page and an empty first one.
  const bool empty = rentals == 0;
  HandRentList hand(conn);
  TableStatementLog log("SellOrders");
  StatementProfile profile;
  const bool trace = std::getenv("MIREL_BENCH_TRACE") != nullptr;
  bool over_goal = false;
  std::printf("%-54s %10s %10s %7s\n", "list (median of rounds)", "store ms", "hand ms", "ratio");
  for (const Case& c : cases) {
    if (empty && c.offset > 0) continue;
    std::vector<double> store_times, hand_times;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
      if (r == 0) log.attach(conn);
      if (trace) profile.attach(conn);
      auto begin = Clock::now();
      Json answer = check(list_rent_orders(conn, session, c.params), "list");
      store_times.push_back(ms_since(begin));
      TableStatementLog::detach(conn);
      rows = answer["orders"].size();
      for (const Json& order : answer["orders"])
        if (order["kindOfOrder"] != 3) die(std::string(c.what) + ": a sale was listed");
      begin = Clock::now();
      if (hand.run(session.shopId, c.status, c.summary, c.offset) == 0 && !empty)
        die(std::string(c.what) + ": hand read nothing");
      hand_times.push_back(ms_since(begin));
    }
    if (rows != (empty ? 0 : 20)) die(std::string(c.what) + (empty ? ": a row listed" : ": not a full page"));
    const double store = median_of(store_times), by_hand = median_of(hand_times);
    over_goal = over_goal || store > 50 || store / by_hand > 2;
    std::printf("%-54s %10.2f %10.2f %7.2f\n", c.what, store, by_hand, store / by_hand);
  }
  if (trace) profile.print();
  compare_deposit_reads(conn, session, hand, rounds);
  print_sell_order_plans(conn, log.sql);
  check_page_plans(conn, log.sql);
  std::printf("goal (at most 2x, under 50 ms): %s\n", over_goal ? "MISSED" : "met");
  return 0;
}

}  // namespace rent_list_bench

MIREL_BENCH(rent_list,
            "[rentals] [sales] [contacts] [rounds]: the rent order list (first page with counters, totals and "
            "deposits, page 50, with and without a status filter) over 20,000 rentals and 20,000 sales against "
            "hand-written statements of the same queries, the deposit totals read through the record store "
            "against the leaf read, with the query plans.",
            rent_list_bench::run)
