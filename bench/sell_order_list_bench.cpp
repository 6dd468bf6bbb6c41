// The sell-order list (GET /sellOrder/listV34's operation) on a shop of many
// sales and repairs of every status and thousands of customers, on one
// connection opened as the server opens its store (memory security on): the
// first page with its status counters and totals, a later page, a text
// search and one customer's orders, each against hand-written statements of
// the same page (main columns, list side rows, leaves, customers) and the
// same aggregates in the same run. Prints the times, the ratios store /
// hand-written and the query plans of every statement the list ran on
// SellOrders; fails when one of them scans the table without an index.
//
//   sell_order_list_bench [orders=50000] [contacts=5000] [rounds=7] [covering] [--no-memory-security]
//
// "covering" first adds an index the summary can read alone, for comparison.
// MIREL_BENCH_TRACE=1 prints the time SQLite spent per statement of the list
// (the plans are then not collected).
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "list_rows.hpp"
#include "sell_orders_hand.hpp"
#include "modules/sell_order/list.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace sell_order_list_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

void build_shop(DbConn& conn, const Session& session, int orders, int contacts) {
  auto tx = check(Transaction::begin(conn), "begin");
  insert_list_shop(conn, session, contacts);
  const std::int64_t start = 1704067200000;  // 2024-01-01
  for (int i = 0; i < orders; ++i) {
    const bool repair = i % 5 == 4;
    const int status = 1 + (i / 5) % 6;
    Json order = sell_list_row(session, i, contacts, repair ? 2 : 1, status, repair && status == 4 && i % 2 ? 111 : 0,
                               *format_time_millis(start + std::int64_t(i) * 600000));
    order["orderId"] = "order-" + std::to_string(i);
    check(insert_row_only(conn, "SellOrders", order), "order");
  }
  check(tx.commit(), "commit shop");
}

// Hand-written statements of the same page and aggregates: one grouped
// statement, then the page's rows with their side rows, leaves and
// customers (HandOrderRows); values read into plain vectors.
class HandList {
 public:
  explicit HandList(DbConn& conn) : conn_(conn), rows_(conn, sell_order_list_columns()) {}

  // where: " WHERE ..." over SellOrders; `params` bound in order.
  std::size_t run(const std::string& where, const std::vector<SqlValue>& params, bool summary, std::int64_t offset) {
    std::size_t read = 0;
    if (summary) {
      auto st = check(conn_.prepare("SELECT \"statusOfOrder\", \"subStatus\", COUNT(*), TOTAL(\"netAmount\"), "
                                    "TOTAL(\"moneyPay\"), TOTAL(\"noProduct\"), TOTAL(\"noQuantity\") FROM "
                                    "\"SellOrders\"" +
                                    where + " GROUP BY 1, 2"),
                      "summary");
      st.bind_all(params);
      while (check(st.step(), "summary step")) groups_.push_back({st.int64(0), st.int64(1), st.int64(2), st.real(3)});
      read += groups_.size();
    }
    auto page = check(conn_.prepare("SELECT " + rows_.columns() + " FROM \"SellOrders\"" + where +
                                    " AND \"statusOfOrder\" "
                                    "NOT IN (3, 6) ORDER BY \"time\" DESC, +rowid DESC LIMIT 20 OFFSET " +
                                    std::to_string(offset)),
                      "page");
    page.bind_all(params);
    return read + rows_.read_page(page, "contactId");
  }

 private:
  struct Group {
    std::int64_t status, sub, count;
    double net;
  };

  DbConn& conn_;
  HandOrderRows rows_;
  std::vector<Group> groups_;
};

double median_ms(const std::vector<double>& times) { return median_of(times); }

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int orders = args.number(0, 50000);
  const int contacts = args.number(1, 5000);
  const int rounds = args.number(2, 7);
  BenchDir dir("sell-order-list-bench");
  DbConn conn = open_list_bench_db(dir, args);
  const Session session{"bench-shop", "bench-owner"};
  auto start = Clock::now();
  build_shop(conn, session, orders, contacts);
  std::printf("%d sell orders (1 in 5 a repair, statuses 1-6), %d customers: built in %.0f ms; %s\n", orders, contacts,
              ms_since(start), args.settings_label());

  if (args.has_word("covering")) {
    // The index the summary could read alone (not in the schema): for comparison.
    check(conn.exec("CREATE INDEX \"SellOrders_summary\" ON \"SellOrders\" (\"shopId\", \"kindOfOrder\", "
                    "\"statusOfOrder\", \"subStatus\", \"netAmount\", \"moneyPay\", \"noProduct\", \"noQuantity\")"),
          "covering index");
    check(conn.exec("ANALYZE"), "analyze");
    std::printf("with a covering index for the summary (not in the schema)\n");
  }
  const std::string shop = session.shopId;
  const int later = std::max(2, orders / 250);  // page 200 of 50,000 orders
  const std::string later_what = "page " + std::to_string(later) + " of sales";
  const std::string text = normalize_search_text({list_contact_name(17)});
  struct Case {
    const char* what;
    Json params;
    std::string where;
    std::vector<SqlValue> hand_params;
    bool summary;
    std::int64_t offset;
  };
  const std::string base = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ?";
  const Case cases[] = {
      {"first page of sales, with countData and statisticInfo", Json::object(), base, {shop, std::int64_t{1}}, true, 0},
      {later_what.c_str(), {{"page", std::to_string(later)}}, base, {shop, std::int64_t{1}}, false, (later - 1) * 20},
      {"text search of a customer's name, first page",
       {{"textSearch", text}},
       base + " AND \"textSearch\" LIKE ? ESCAPE '\\'",
       {shop, std::int64_t{1}, "%" + text + "%"},
       true,
       0},
      {"one customer's orders, first page",
       {{"contactId", list_contact_id(17)}},
       " WHERE \"shopId\" = ? AND \"kindOfOrder\" IN (1, 2, -1) AND \"contactId\" = ?",
       {shop, list_contact_id(17)},
       false,
       0},
  };
  HandList hand(conn);
  TableStatementLog log("SellOrders");
  StatementProfile profile;
  const bool trace = std::getenv("MIREL_BENCH_TRACE") != nullptr;
  std::printf("%-56s %10s %10s %7s\n", "list (median of rounds)", "store ms", "hand ms", "ratio");
  for (const Case& c : cases) {
    std::vector<double> store_times, hand_times;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
      if (r == 0) log.attach(conn);
      if (trace) profile.attach(conn);
      auto begin = Clock::now();
      Json answer = check(list_sell_orders_v34(conn, session, c.params), "list");
      store_times.push_back(ms_since(begin));
      rows = answer["orders"].size();
      TableStatementLog::detach(conn);
      begin = Clock::now();
      if (hand.run(c.where, c.hand_params, c.summary, c.offset) == 0) die(std::string(c.what) + ": hand read nothing");
      hand_times.push_back(ms_since(begin));
    }
    if (rows == 0) die(std::string(c.what) + " listed nothing");
    std::printf("%-56s %10.2f %10.2f %7.2f\n", c.what, median_ms(store_times), median_ms(hand_times),
                median_ms(store_times) / median_ms(hand_times));
  }
  if (trace) profile.print();
  print_sell_order_plans(conn, log.sql);
  return 0;
}

}  // namespace sell_order_list_bench

MIREL_BENCH(sell_order_list,
            "[orders] [contacts] [rounds]: the sell-order list (first page with counters and totals, a later "
            "page, a text search, one customer) over 50,000 orders against hand-written statements of the same "
            "page and aggregates, with the query plans of the list's statements.",
            sell_order_list_bench::run)
