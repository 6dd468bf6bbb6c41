// The sell-order list's text search (GET /sellOrder/listV34's operation,
// first page with its status counters and totals) on a shop of 100,000
// orders over a year, on one connection opened as the server opens its
// store (freed memory wiped): a customer's name, a phone, a product name, a
// text no order holds, a text every order holds and a two-letter text, each
// against the same statements written by hand (through the trigram index's
// row ids while few orders hold the text, else the LIKE alone, which the
// time and summary indexes hold) and against the plain LIKE statements. Fails when a page or a count differs from the plain
// LIKE's; prints medians, ratios and the query plans of the list's
// statements on SellOrders.
//
//   mirel-bench order_search [orders=100000] [contacts=2000] [rounds=5] [--no-memory-security]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_registry.hpp"
#include "bench_common.hpp"
#include "list_rows.hpp"
#include "sell_orders_hand.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/orders/list_params.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace order_search_bench {

using namespace mirel;
using namespace mirel::bench;

std::string product_name(int i) { return "Áo sơ mi " + std::to_string(i % 3000); }

void build_shop(DbConn& conn, const Session& session, int orders, int contacts) {
  auto tx = check(Transaction::begin(conn), "begin");
  insert_list_shop(conn, session, contacts);
  const std::int64_t start = 1704067200000;  // 2024-01-01, orders spread over 365 days
  const std::int64_t step = std::int64_t{365} * 86400000 / std::max(orders, 1);
  for (int i = 0; i < orders; ++i) {
    const bool repair = i % 5 == 4;
    const int status = 1 + (i / 5) % 6;
    Json order = sell_list_row(session, i, contacts, repair ? 2 : 1, status, 0,
                               *format_time_millis(start + std::int64_t(i) * step));
    order["orderId"] = "order-" + std::to_string(i);
    const int customer = (i * 7919) % contacts;
    order["textSearch"] = normalize_search_text({order["orderCode"].get<std::string>(), list_contact_phone(customer),
                                                 list_contact_name(customer), product_name(i)});
    check(insert_row_only(conn, "SellOrders", order), "order");
  }
  check(tx.commit(), "commit shop");
}

// What a first page answers that the statements must match: the page's
// order ids and the counted orders of the open tabs.
struct PageAnswer {
  std::vector<std::string> ids;
  std::int64_t counted = 0;
};

// The list's statements by hand: the status summary and the page under one
// WHERE, then the page's rows, side rows, leaves and customers.
PageAnswer run_hand(DbConn& conn, HandOrderRows& rows, const std::string& where, const std::vector<SqlValue>& params) {
  PageAnswer out;
  auto summary = check(conn.prepare("SELECT \"statusOfOrder\", COUNT(*), TOTAL(\"netAmount\"), TOTAL(\"moneyPay\"), "
                                    "TOTAL(\"noProduct\"), TOTAL(\"noQuantity\") FROM \"SellOrders\"" +
                                    where + " GROUP BY 1"),
                       "summary");
  summary.bind_all(params);
  while (check(summary.step(), "summary step"))
    if (summary.int64(0) != 3 && summary.int64(0) != 6) out.counted += summary.int64(1);
  auto ids = check(conn.prepare("SELECT \"orderId\" FROM \"SellOrders\"" + where +
                                " AND \"statusOfOrder\" NOT IN (3, 6) ORDER BY \"time\" DESC, +rowid DESC LIMIT 20"),
                   "page ids");
  ids.bind_all(params);
  while (check(ids.step(), "page ids step")) out.ids.push_back(ids.text(0));
  auto page = check(conn.prepare("SELECT " + rows.columns() + " FROM \"SellOrders\" WHERE \"orderId\" IN (" +
                                 make_sql_placeholders(std::max<std::size_t>(out.ids.size(), 1)) + ")"),
                    "page");
  std::vector<SqlValue> keys(out.ids.begin(), out.ids.end());
  if (keys.empty()) keys.emplace_back(std::string());
  page.bind_all(keys);
  rows.read_page(page, "contactId");
  return out;
}

PageAnswer answer_of(const Json& answer) {
  PageAnswer out;
  for (const Json& row : answer["orders"]) out.ids.push_back(row["orderId"].get<std::string>());
  out.counted = answer["statisticInfo"]["count"].get<std::int64_t>();
  return out;
}

// A page past every match of a common text walks the whole time index
// (entries only, no row): the search's slowest page.
void print_later_pages(DbConn& conn, const Session& session, int rounds) {
  const struct {
    const char* what;
    const char* text;
    const char* page;
  } pages[] = {{"a text every order holds, page 100", "khach hang", "100"},
               {"the same, page 4000 (past the end)", "khach hang", "4000"},
               {"two letters, page 4000 (past the end)", "17", "4000"}};
  for (const auto& p : pages) {
    std::vector<double> times;
    std::size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto begin = Clock::now();
      listed = check(list_sell_orders_v34(conn, session, {{"textSearch", p.text}, {"page", p.page}}), "page")["orders"]
                   .size();
      times.push_back(ms_since(begin));
    }
    std::printf("%-40s %3zu rows %9.2f ms\n", p.what, listed, median_of(times));
  }
}

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int orders = args.number(0, 100000);
  const int contacts = args.number(1, 2000);
  const int rounds = args.number(2, 5);
  BenchDir dir("order-search-bench");
  DbConn conn = open_list_bench_db(dir, args);
  const Session session{"bench-shop", "bench-owner"};
  auto start = Clock::now();
  build_shop(conn, session, orders, contacts);
  check(refresh_planner_statistics_after_open(conn), "analyze");
  std::printf("%d sell orders over a year (1 in 5 a repair), %d customers: built in %.0f ms; %s\n", orders, contacts,
              ms_since(start), args.settings_label());

  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {{"a customer's name", normalize_search_text({list_contact_name(17)})},
                        {"a phone", list_contact_phone(17)},
                        {"a product name", normalize_search_text({product_name(1234)})},
                        {"a text no order holds", "không ai mua"},
                        {"a text every order holds", "khach hang"},
                        {"two letters (plain LIKE)", "17"}};
  const std::string base = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = 1 AND \"textSearch\" LIKE ? ESCAPE '\\'";
  // The list's two plans: by the trigram index's row ids while few orders
  // hold the text, else the LIKE alone on the time and summary indexes,
  // which hold the text.
  const std::string by_row_id =
      base + " AND rowid IN (SELECT rowid FROM \"LocalOrderSearch\" WHERE \"LocalOrderSearch\" MATCH ?)";
  HandOrderRows rows(conn, sell_order_list_columns());
  TableStatementLog log("SellOrders");
  std::printf("%-28s %7s %6s %9s %9s %9s %7s\n", "first page of a search", "orders", "path", "list ms", "hand ms",
              "LIKE ms", "ratio");
  for (const Case& c : cases) {
    const Json query = {{"textSearch", c.text}};
    const std::string search = read_sell_order_list_v34_params(query).search;
    const std::vector<SqlValue> like_params = {session.shopId, like_contains_pattern(search)};
    const std::vector<SqlValue> fts_params = {session.shopId, like_contains_pattern(search), "\"" + search + "\""};
    const bool short_text = utf8_to_u32(search).size() < 3;
    const bool many = check(choose_order_text_path(conn, search), "path") == OrderTextPath::AlongOrder;
    const bool by_like = short_text || many;
    std::vector<double> list_times, hand_times, like_times;
    PageAnswer listed, expected;
    for (int r = 0; r < rounds; ++r) {
      if (r == 0) log.attach(conn);
      auto begin = Clock::now();
      listed = answer_of(check(list_sell_orders_v34(conn, session, query), "list"));
      list_times.push_back(ms_since(begin));
      TableStatementLog::detach(conn);
      begin = Clock::now();
      run_hand(conn, rows, by_like ? base : by_row_id, by_like ? like_params : fts_params);
      hand_times.push_back(ms_since(begin));
      begin = Clock::now();
      expected = run_hand(conn, rows, base, like_params);
      like_times.push_back(ms_since(begin));
    }
    if (listed.ids != expected.ids || listed.counted != expected.counted)
      die(std::string(c.what) + ": the list's answer differs from the plain LIKE's");
    std::printf("%-28s %7lld %6s %9.2f %9.2f %9.2f %7.2f\n", c.what, static_cast<long long>(listed.counted),
                short_text ? "LIKE"
                : many     ? "index"
                           : "rowid",
                median_of(list_times), median_of(hand_times), median_of(like_times),
                median_of(list_times) / median_of(hand_times));
  }
  print_later_pages(conn, session, rounds);
  print_sell_order_plans(conn, log.sql);
  return 0;
}

}  // namespace order_search_bench

MIREL_BENCH(order_search,
            "[orders=100000] [contacts=2000] [rounds=5]: the sell-order text search through the trigram index against "
            "the plain LIKE",
            order_search_bench::run)
