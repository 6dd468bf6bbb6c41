// The rent order list (GET /rentOrder/listV34's operation) on a shop of
// 20,000 rentals of every status and 20,000 sales (which it must never
// show), on one connection opened as the server opens its store (memory
// security on): the first page with its counters, totals and deposits and
// page 50, each without and with a status filter, against hand-written
// prepared statements of the same count, deposit and page queries in the
// same run. Prints the times, the ratios store / hand-written (goal: at most
// 2, and each page under 50 ms) and the query plans of every statement the
// list ran on SellOrders; fails when one of them scans the table without an
// index or a sale is listed.
//
//   rent_list_bench [rentals=20000] [sales=20000] [contacts=2000] [rounds=7] [--no-memory-security]
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "list_rows.hpp"
#include "modules/rent_order/rent_list.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"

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
  check(insert_row_only(conn, "Shops", {{"shopId", session.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}),
        "shop");
  for (int i = 0; i < contacts; ++i)
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", list_contact_id(i)},
                           {"shopId", session.shopId},
                           {"fullName", list_contact_name(i)},
                           {"phone", list_contact_phone(i)},
                           {"active", true}}),
          "contact");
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

// The statements the list ran on SellOrders, caught by a trace.
struct RentStatementLog {
  std::set<std::string> sql;
  static int callback(unsigned type, void* self, void* stmt, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (text && std::string_view(text).find("FROM \"SellOrders\"") != std::string_view::npos)
      static_cast<RentStatementLog*>(self)->sql.insert(text);
    return 0;
  }
};

// Hand-written prepared statements of the list: the status groups (no
// status condition), the deposit totals (only the extra-info members they
// sum), and the page with every field of its rows (main columns, list side
// rows, leaves) and its customers.
class HandRentList {
 public:
  explicit HandRentList(DbConn& conn) : conn_(conn) {
    const Model& model = lookup_model("SellOrders");
    for (const Field& f : model.fields) {
      for (const ColumnSpec& c : f.columns) columns_ += (columns_.empty() ? "" : ",") + quote_identifier(c.name);
      if (f.has_side_table()) side_tables_.push_back(f.side_table);
    }
  }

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
      auto deposit = check(
          conn_.prepare("SELECT o.\"statusOfOrder\", a.\"path\", a.\"kind\", a.\"value\" FROM \"SellOrders\" o CROSS JOIN "
                        "\"Attrs\" a ON a.\"tbl\" = 'SellOrders' AND a.\"id\" = o.\"orderId\" AND a.\"col\" = "
                        "'extraInfo' AND a.\"path\" IN ('depositHoldDate', 'depositWarrant', 'needReturnMoney', "
                        "'cashback')" +
                        listed +
                        " AND (\"statusOfOrder\" IN (2, 4) OR (\"statusOfOrder\" = 5 AND \"returnLevel\" IN (10, 11)))"),
          "deposit");
      deposit.bind_all(params);
      double total = 0;
      while (check(deposit.step(), "deposit step")) total += deposit.real(3);
      sums_.push_back(total);
      ++read;
    }
    auto page = check(conn_.prepare("SELECT " + columns_ + " FROM \"SellOrders\"" + listed +
                                    " ORDER BY \"time\" DESC LIMIT 20 OFFSET " + std::to_string(offset)),
                      "page");
    page.bind_all(params);
    std::vector<SqlValue> ids, contacts;
    const int n = sqlite3_column_count(page.raw());
    const int contact_column = column_index(page, "contactId");
    while (check(page.step(), "page step")) {
      for (int c = 0; c < n; ++c) values_.push_back(page.is_null(c) ? std::string() : page.text(c));
      ids.push_back(page.text(0));
      contacts.push_back(page.text(contact_column));
    }
    if (ids.empty()) return read;
    const std::string marks = make_sql_placeholders(ids.size());
    for (const std::string& side : side_tables_)
      read += read_all(quote_identifier(side) + " WHERE \"_id\" IN (" + marks + ")", "\"_id\", \"_pos\", \"value\"", ids);
    std::vector<SqlValue> leaf_params = {std::string("SellOrders")};
    leaf_params.insert(leaf_params.end(), ids.begin(), ids.end());
    read += read_all("\"Attrs\" WHERE \"tbl\" = ? AND \"id\" IN (" + marks + ")",
                     "\"id\", \"col\", \"path\", \"kind\", \"value\"", leaf_params);
    read += read_all("\"Contacts\" WHERE \"contactId\" IN (" + make_sql_placeholders(contacts.size()) + ")",
                     "\"contactId\", \"phone\", \"fullName\"", contacts);
    return read + ids.size();
  }

 private:
  static int column_index(const Stmt& st, std::string_view name) {
    for (int c = 0; c < sqlite3_column_count(st.raw()); ++c)
      if (name == sqlite3_column_name(st.raw(), c)) return c;
    die("no column " + std::string(name));
    return 0;
  }
  std::size_t read_all(const std::string& from, const std::string& columns, const std::vector<SqlValue>& params) {
    auto st = check(conn_.prepare("SELECT " + columns + " FROM " + from), "side");
    st.bind_all(params);
    std::size_t rows = 0;
    const int n = sqlite3_column_count(st.raw());
    while (check(st.step(), "side step")) {
      for (int c = 0; c < n; ++c) values_.push_back(st.is_null(c) ? std::string() : st.text(c));
      ++rows;
    }
    return rows;
  }

  DbConn& conn_;
  std::string columns_;
  std::vector<std::string> side_tables_;
  std::vector<double> sums_;
  std::vector<std::string> values_;
};

void print_rent_plans(DbConn& conn, const std::set<std::string>& statements) {
  std::printf("query plans of the list's statements on SellOrders:\n");
  for (const std::string& sql : statements) {
    std::printf("  %.140s%s\n", sql.c_str(), sql.size() > 140 ? "..." : "");
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    while (check(st.step(), "plan step")) {
      const std::string detail = st.text(3);
      std::printf("    %s\n", detail.c_str());
      if (detail.starts_with("SCAN SellOrders") && detail.find("USING") == std::string::npos)
        die("a list statement scans SellOrders without an index: " + detail);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rentals = args.number(0, 20000);
  const int sales = args.number(1, 20000);
  const int contacts = args.number(2, 2000);
  const int rounds = args.number(3, 7);
  BenchDir dir("rent-list-bench");
  const std::string key = random_hex_key();
  const auto file = dir.fresh_file();
  DbConn conn = open_like_server(file, key, args);
  check(sync_schema(conn, key), "schema");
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
  HandRentList hand(conn);
  RentStatementLog log;
  bool over_goal = false;
  std::printf("%-54s %10s %10s %7s\n", "list (median of rounds)", "store ms", "hand ms", "ratio");
  for (const Case& c : cases) {
    std::vector<double> store_times, hand_times;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
      sqlite3_trace_v2(conn.raw(), r == 0 ? SQLITE_TRACE_STMT : 0, &RentStatementLog::callback, &log);
      auto begin = Clock::now();
      Json answer = check(list_rent_orders(conn, session, c.params), "list");
      store_times.push_back(ms_since(begin));
      sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
      rows = answer["orders"].size();
      for (const Json& order : answer["orders"])
        if (order["kindOfOrder"] != 3) die(std::string(c.what) + ": a sale was listed");
      begin = Clock::now();
      if (hand.run(session.shopId, c.status, c.summary, c.offset) == 0) die(std::string(c.what) + ": hand read nothing");
      hand_times.push_back(ms_since(begin));
    }
    if (rows != 20) die(std::string(c.what) + ": not a full page");
    const double store = median_of(store_times), by_hand = median_of(hand_times);
    over_goal = over_goal || store > 50 || store / by_hand > 2;
    std::printf("%-54s %10.2f %10.2f %7.2f\n", c.what, store, by_hand, store / by_hand);
  }
  print_rent_plans(conn, log.sql);
  std::printf("goal (at most 2x, under 50 ms): %s\n", over_goal ? "MISSED" : "met");
  return 0;
}
