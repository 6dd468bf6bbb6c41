// The pay book and cash book on a large shop, on one connection opened as
// the server opens its store (memory security on): 50,000 pay-book entries
// (two in three referring to an order) and 50,000 cash-book entries over
// 2,000 contacts. Times the journal's first page with its count, a busy
// contact's live entries, a month of the cash book with a filter, the
// pay-book list at page 1 and page 100 in its orders and filters, and a
// payment that settles 20 debts of one contact; the reads against
// hand-written statements of the same page and count in the same run.
// Prints medians and the query plans of the hand-written reads and of the
// list's statements.
//
//   paybook_bench [entries=50000] [contacts=2000] [rounds=9] [--no-memory-security]
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_page.hpp"
#include "modules/money/cashbook_reads.hpp"
#include "modules/money/paybook_payment.hpp"
#include "modules/money/paybook_reads.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace paybook_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The bench measures the handlers' own work; the listeners belong to the
// money listener and the order modules.
const EventListener kNoListeners[] = {
    {"money", [](DbConn&, const Session&, std::string_view, const Json&) -> Status { return {}; }}};

constexpr const char* kBusy = "contact-0";
constexpr std::int64_t kYearStart = 1704042000000;  // 2024-01-01T00:00:00+07:00

std::string contact_id(int i) { return "contact-" + std::to_string(i); }
std::string time_at(std::int64_t ms) { return *format_time_millis(ms); }

// A tenth of the entries go to the busy contact, the rest round the others.
int owner_of(int i, int contacts) { return i % 10 == 0 ? 0 : 1 + i % (contacts - 1); }

void build_shop(DbConn& conn, const Session& s, int entries, int contacts) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", s.shopId}, {"shopName", "Bench"}}), "shop");
  for (int i = 0; i < contacts; ++i)
    check(insert_row(conn, "Contacts",
                     {{"contactId", contact_id(i)},
                      {"shopId", s.shopId},
                      {"fullName", "Khách " + std::to_string(i)},
                      {"phone", fmt::format("09{:08}", i)},
                      {"active", true}}),
          "contact");
  const std::int64_t step = 365LL * 86400000 / entries;
  for (int i = 0; i < entries; ++i) {
    const int c = owner_of(i, contacts);
    const double amount = 10000 + (i % 97) * 1000;
    check(insert_row_only(conn, "PayBooks",
                          {{"shopId", s.shopId},
                           {"employeeId", s.ownerId},
                           {"contactId", contact_id(c)},
                           {"type", i % 3 == 0 ? 1 : 2},
                           {"amount", amount},
                           {"remain", amount},
                           {"paid", 0},
                           {"time", time_at(kYearStart + i * step)},
                           {"aliveStatus", i % 50 == 0 ? 0 : 1},
                           {"referFromId", i % 3 == 0 ? Json() : Json("order-" + std::to_string(i))},
                           {"typeOfMoneyId", "cash"},
                           {"textSearch", normalize_search_text({"Khách " + std::to_string(c), std::to_string(i)})}}),
          "pay book");
    check(insert_row_only(conn, "CashBooks",
                          {{"shopId", s.shopId},
                           {"employeeId", s.ownerId},
                           {"contactId", contact_id(c)},
                           {"type", i % 2 == 0 ? 1 : 2},
                           {"amount", amount},
                           {"classifyId", "cat-" + std::to_string(i % 7)},
                           {"typeOfMoneyId", i % 4 == 0 ? "bank" : "cash"},
                           {"time", time_at(kYearStart + i * step)},
                           {"textSearch", "phieu " + std::to_string(i)}}),
          "cash book");
  }
  check(tx.commit(), "commit");
}

void report(const char* what, std::vector<double> times) {
  std::printf("%-58s median %8.2f ms  min %8.2f ms\n", what, median_of(times),
              *std::min_element(times.begin(), times.end()));
}

template <class F>
std::vector<double> rounds_of(int rounds, F&& work) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    work();
    times.push_back(ms_since(start));
  }
  return times;
}

// A hand-written read: steps through every row and reads every column once.
std::size_t run_hand(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto stmt = check(conn.prepare(sql), "prepare");
  stmt.bind_all(params);
  std::size_t rows = 0;
  while (check(stmt.step(), "step")) {
    for (int c = 0; c < stmt.column_count(); ++c) (void)stmt.text(c);
    ++rows;
  }
  sqlite3_reset(stmt.raw());
  return rows;
}

void print_plan(DbConn& conn, const char* what, const std::string& sql, const std::vector<SqlValue>& params) {
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  std::printf("  %s:\n", what);
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

Json query_of(std::vector<std::pair<std::string, std::string>> params) {
  Json q = Json::object();
  for (auto& [k, v] : params) q[k] = v;
  return q;
}

struct Read {
  const char* what;
  std::function<void()> store;
  std::vector<std::pair<std::string, std::vector<SqlValue>>> hand;
};

void compare(DbConn& conn, int rounds, const Read& read) {
  if (std::getenv("MIREL_BENCH_TRACE")) {
    StatementProfile profile;
    profile.attach(conn);
    read.store();
    StatementProfile::detach(conn);
    profile.print();
  }
  auto store = rounds_of(rounds, read.store);
  auto hand = rounds_of(rounds, [&] {
    for (const auto& [sql, params] : read.hand) run_hand(conn, sql, params);
  });
  report(read.what, store);
  report("  hand-written", hand);
  std::printf("  ratio store / hand: %.2f\n", median_of(store) / median_of(hand));
  for (const auto& [sql, params] : read.hand) print_plan(conn, "plan", sql, params);
}

// GET /paybook/list (no count) at page 1 and page 100: the default order by
// remain, a type group, the open debts, the order by time and a text search,
// each against hand-written statements of the same page (its row ids in the
// list's order, then those rows whole). Prints the plans of the list's
// statements and fails when one sorts or scans the whole list.
void compare_list_pages(DbConn& conn, const Session& s, int rounds) {
  struct ListCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> query;
    std::string where;  // after shopId
    std::vector<SqlValue> params;
    std::string order;
    bool by_remain_index = true;
  };
  const std::string by_remain = " ORDER BY \"remain\" DESC NULLS FIRST, \"referFromId\", rowid";
  const std::string search = normalize_search_text({"Khách 17"});
  const std::vector<ListCase> cases = {
      {"by remain", {}, "", {}, by_remain},
      {"type 2 (owed to the shop)", {{"type", "2"}}, " AND \"type\" = ?", {std::int64_t{2}}, by_remain},
      {"type 5 (open debts owed to the shop)",
       {{"type", "5"}},
       " AND \"type\" = ? AND \"remain\" > ?",
       {std::int64_t{2}, 0.0},
       by_remain},
      {"by remain, lowest first",
       {{"sortBy", "remain"}, {"sortType", "ASC"}},
       "",
       {},
       " ORDER BY \"remain\" ASC NULLS LAST, \"time\" DESC NULLS FIRST, \"referFromId\", rowid"},
      {"by time, newest first",
       {{"sortBy", "time"}, {"sortType", "DESC"}},
       "",
       {},
       " ORDER BY \"time\" DESC NULLS FIRST, \"remain\" DESC NULLS FIRST, rowid DESC",
       false},
      {"text search of a contact",
       {{"textSearch", search}},
       " AND \"textSearch\" LIKE ? ESCAPE '\\'",
       {"%" + search + "%"},
       by_remain},
  };
  TableStatementLog log("PayBooks");
  for (const ListCase& c : cases) {
    for (int page : {1, 100}) {
      Json query = query_of(c.query);
      if (page != 1) query["page"] = std::to_string(page);
      std::vector<SqlValue> params = {SqlValue(s.shopId)};
      params.insert(params.end(), c.params.begin(), c.params.end());
      const HandPage hand{"PayBooks", " WHERE \"shopId\" = ?" + c.where, params, c.order, false,
                          c.by_remain_index ? "PayBooks_remain_referFromId_shopId_type" : ""};
      std::size_t listed = 0;
      log.attach(conn);
      auto store = rounds_of(rounds, [&] { listed = check(list_pay_books(conn, s, query), "list")["paybooks"].size(); });
      TableStatementLog::detach(conn);
      auto by_hand = rounds_of(rounds, [&] { hand.run(conn, (page - 1) * 20); });
      if (listed == 0) die(std::string("GET /paybook/list ") + c.what + " listed nothing");
      report(fmt::format("GET /paybook/list: {}, page {}", c.what, page).c_str(), store);
      report("  hand-written", by_hand);
      std::printf("  ratio store / hand: %.2f\n", median_of(store) / median_of(by_hand));
    }
  }
  std::printf("  query plans of the list's statements on PayBooks:\n");
  if (!print_list_plans(conn, log.sql)) die("a pay-book list sorts or scans the whole list");
}

// Pays 20 open debts of the busy contact in one payment; rolled back.
double pay_twenty(DbConn& conn, const Session& s) {
  auto debts = check(select_rows(conn, "PayBooks",
                                 StoreQuery{.limit = 20,
                                            .filters = {StoreFilter::Eq("contactId", kBusy), StoreFilter::Eq("type", 2),
                                                        StoreFilter::Eq("aliveStatus", 1)},
                                            .order = {{"time", false}},
                                            .columns = std::vector<FieldName>{"payBookId", "remain"}}),
                     "debts");
  Json map = Json::object();
  double total = 0;
  for (const Json& d : debts) {
    map[d["payBookId"].get<std::string>()] = 1000;
    total += 1000;
  }
  Json body = {{"contactId", kBusy},
               {"amount", total},
               {"time", time_at(kYearStart + 366LL * 86400000)},
               {"typeOfMoneyId", "cash"},
               {"mapAmount", map}};
  auto input = check(check_pay_v2_body(body), "check");
  auto tx = check(Transaction::begin(conn), "begin");
  auto start = Clock::now();
  check(pay_pay_book_v2(conn, s, input, kNoListeners), "pay");
  double ms = ms_since(start);
  return ms;  // the transaction rolls back here
}

}  // namespace

int run(int argc, char** argv) {
  BenchArgs args = parse_bench_args(argc, argv);
  const int entries = args.number(0, 50000), contacts = args.number(1, 2000), rounds = args.number(2, 9);
  BenchDir dir("paybook-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const Session s{"bench-shop", "bench-owner"};
  double built = seconds_of([&] { build_shop(conn, s, entries, contacts); });
  std::printf("%d pay-book and %d cash-book entries over %d contacts, built in %.1f s; %s\n", entries, entries,
              contacts, built, args.settings_label());

  const std::string shop = s.shopId;
  compare(conn, rounds,
          {"GET /paybook/record: first page with its count",
           [&] { check(pay_book_record(conn, s, Json::object()), "record"); },
           {{"SELECT COUNT(*) FROM PayBooks INDEXED BY PayBooks_shopId_time WHERE shopId = ? AND aliveStatus = ?",
             {shop, std::int64_t{1}}},
            {"SELECT * FROM PayBooks INDEXED BY PayBooks_shopId_time WHERE shopId = ? AND aliveStatus = ? "
             "ORDER BY time DESC, createdAt DESC, payBookId DESC LIMIT 20",
             {shop, std::int64_t{1}}}}});
  compare(conn, rounds,
          {"GET /paybook/listOfCustomer: the busy contact (5,000 rows)",
           [&] {
             check(list_customer_pay_books(conn, s, query_of({{"contactId", kBusy}})), "customer");
           },
           {{"SELECT * FROM PayBooks WHERE shopId = ? AND contactId = ? AND aliveStatus = ? "
             "ORDER BY time DESC, createdAt DESC, payBookId DESC LIMIT 10000",
             {shop, std::string(kBusy), std::int64_t{1}}}}});
  const std::string from = "2024-06-01T00:00:00+07:00", to = "2024-06-30T23:59:59+07:00";
  const std::string from_utc = "2024-05-31T17:00:00.000Z", to_utc = "2024-06-30T16:59:59.000Z";
  compare(conn, rounds,
          {"GET /cashbook/list: a month of receipts, first page, count",
           [&] {
             check(list_cash_book_entries(
                       conn, s, query_of({{"startTime", from}, {"endTime", to}, {"filter", R"({"type":[1]})"}})),
                   "cash list");
           },
           {{"SELECT COUNT(*) FROM CashBooks WHERE shopId = ? AND time >= ? AND time <= ? AND type IN (1)",
             {shop, from_utc, to_utc}},
            {"SELECT * FROM CashBooks WHERE shopId = ? AND time >= ? AND time <= ? AND type IN (1) "
             "ORDER BY time DESC LIMIT 20",
             {shop, from_utc, to_utc}}}});
  compare_list_pages(conn, s, rounds);
  std::vector<double> pays;
  for (int r = 0; r < rounds; ++r) pays.push_back(pay_twenty(conn, s));
  report("POST /paybook/payV2: 20 debts of the busy contact", pays);
  return 0;
}

}  // namespace paybook_bench

MIREL_BENCH(paybook,
            "[entries] [contacts] [rounds]: the pay-book journal, a busy contact's entries, a month of the cash "
            "book, the pay-book list at page 1 and page 100 in its orders and filters, and a 20-debt payment over "
            "50,000 entries of each book, the reads against hand-written statements.",
            paybook_bench::run)
