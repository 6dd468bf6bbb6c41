// The lists on a sale's road at page 1 and page 100, each over `rows` rows of
// its own (100,000 by default), on one connection opened as the server opens
// its store (memory security on): the sell-order lists (current and earlier
// form, the completed tab), the return list, the import list, a year of the
// cash book, the warehouse vouchers and the stock checks, with the counts
// each page runs. Each against hand-written statements of the same page in
// the same run: the count, the page's row ids in the list's order, then
// those rows read whole (every column). Prints the medians, the ratios and
// the query plans of the statements each list ran on its table; fails when
// one of them sorts the whole list ("USE TEMP B-TREE FOR ORDER BY") or
// scans the table without an index.
//
//   list_pages_bench [rows=100000] [rounds=7] [sales] [returns] [imports] [cash] [movements] [checks]
//                    [--no-memory-security]
//
// Naming lists builds and measures only those.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_page.hpp"
#include "list_rows.hpp"
#include "modules/import_export/import_order_list.hpp"
#include "modules/import_export/import_order_list_query.hpp"
#include "modules/money/cashbook_reads.hpp"
#include "modules/sell_order/list.hpp"
#include "modules/sell_order/return_list.hpp"
#include "modules/warehouse/check_inventory_list.hpp"
#include "modules/warehouse/movement_reads.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace list_pages_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Fills one table for each wanted list, then compares the list code's pages with hand-written
// statements for the same rows. Each block in run builds PageCase values that pair a call of the
// list with a HandPage, and run_cases times the two in turn. During the first round it also logs
// the SQL the list runs on its table, and the plans of that SQL are checked afterwards. A bad plan
// clears a flag shared by the blocks, and the run fails at the very end, when the figures and
// plans of every wanted list have been printed.
const Session kSession{"bench-shop", "bench-owner"};
// Sales, returns and cash-book rows go round all of these contacts; import orders use the first 50
// as suppliers.
constexpr int kContacts = 5000;
constexpr std::int64_t kStart = 1704067200000;  // 2024-01-01
constexpr int kLaterPage = 100;

// Five minutes apart, so that 100,000 rows span most of a year.
std::string time_of(int i) { return *format_time_millis(kStart + std::int64_t(i) * 300000); }

// Runs before the other builders and whatever lists are named, since it also stores the shop
// itself.
void add_contacts(DbConn& conn) {
  check(insert_row_only(conn, "Shops", {{"shopId", kSession.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}),
        "shop");
  for (int i = 0; i < kContacts; ++i)
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", list_contact_id(i)},
                           {"shopId", kSession.shopId},
                           {"fullName", list_contact_name(i)},
                           {"phone", list_contact_phone(i)},
                           {"active", true}}),
          "contact");
}

// Sales (1 in 5 a repair, statuses 1-6) or customer returns (kind -1,
// status 5).
void add_sell_orders(DbConn& conn, int rows, bool returns) {
  for (int i = 0; i < rows; ++i) {
    // Blocks of five rows share a status and the last row of each is the repair: row 14 is a
    // repair with status 3. Of every 30 rows 24 are sales, four in each status, so the completed
    // tab finds about 13,300 of 100,000 rows and the list without statuses 3 and 6 about 53,300.
    // Returns go into the same table, told apart by kindOfOrder.
    const int kind = returns ? -1 : i % 5 == 4 ? 2 : 1;
    Json order = sell_list_row(kSession, i, kContacts, kind, returns ? 5 : 1 + (i / 5) % 6, 0, time_of(i));
    check(insert_row_only(conn, "SellOrders", order), "order");
  }
}

void add_import_orders(DbConn& conn, int rows) {
  for (int i = 0; i < rows; ++i) {
    Json order = import_list_row(kSession, i, time_of(i), list_contact_id(i % 50), list_contact_phone(i % 50),
                                 list_contact_name(i % 50), {"p-" + std::to_string(i % 500)});
    // The hand-written page asks for kindOfOrder = 1, so the rows must carry it to be found.
    order["kindOfOrder"] = 1;
    check(insert_row_only(conn, "ImportOrders", order), "import order");
  }
}

void add_cash_book(DbConn& conn, int rows) {
  // Even rows have type 1 and odd rows type 2, so the case that filters on type 1 keeps half the
  // table. Every fourth row is a bank entry, and all of those are of type 1. Row 8, for example,
  // is type 1, bank, cat-1 and 18,000.
  for (int i = 0; i < rows; ++i)
    check(insert_row_only(conn, "CashBooks",
                          {{"shopId", kSession.shopId},
                           {"employeeId", kSession.ownerId},
                           {"contactId", list_contact_id(i % kContacts)},
                           {"type", i % 2 == 0 ? 1 : 2},
                           {"amount", 10000 + (i % 97) * 1000},
                           {"classifyId", "cat-" + std::to_string(i % 7)},
                           {"typeOfMoneyId", i % 4 == 0 ? "bank" : "cash"},
                           {"referFromId", "order-" + std::to_string(i)},
                           {"referFromName", "Sell_Order"},
                           {"time", time_of(i)},
                           {"textSearch", "phieu " + std::to_string(i)}}),
          "cash book");
}

void add_movements(DbConn& conn, int rows) {
  for (int i = 0; i < rows; ++i) {
    const int type = i % 2;
    // Types alternate while the number moves on every second row, so each of the two code series
    // runs without gaps: rows 6 and 7 are XK4 and NK4.
    const std::string code = (type ? "NK" : "XK") + std::to_string(i / 2 + 1);
    const std::string note = "Đơn hàng DH" + std::to_string(i) + " khách " + std::to_string(i % 500);
    check(insert_row_only(conn, "WareHouses",
                          {{"shopId", kSession.shopId},
                           {"employeeId", kSession.ownerId},
                           {"warehouseCode", code},
                           {"time", time_of(i)},
                           {"note", note},
                           {"type", type},
                           {"action", type ? 1 : 2},
                           {"noProduct", 1},
                           {"noQuantity", 1},
                           {"netAmount", 1000},
                           {"referFromId", "order-" + std::to_string(i)},
                           {"referFromName", "Sell_Order"},
                           {"textSearch", normalize_search_text({code, note})}}),
          "voucher");
  }
}

void add_checks(DbConn& conn, int rows) {
  for (int i = 0; i < rows; ++i) {
    const std::string time = time_of(i), code = "KK" + std::to_string(i + 1);
    // Out of ten rows eight get status 1, one gets 2 and one gets 3. The default list, which is
    // compared with a statement on status 1, therefore covers four fifths of the table.
    const int status = i % 10 < 8 ? 1 : i % 10 == 8 ? 2 : 3;
    Json lines = Json::array(), ids = Json::array();
    for (int l = 0; l < 3; ++l) {
      // The offsets 0, 131 and 262 keep the three products of a check distinct: check 3 holds
      // p-21, p-152 and p-283. The products are ids alone, with no product rows behind them here.
      // The same ids go into productIds, so the two fields agree.
      const std::string id = "p-" + std::to_string((i * 7 + l * 131) % 20000);
      lines.push_back({{"productId", id}, {"quantity", 48 + l}, {"appInventory", 50}});
      ids.push_back(id);
    }
    check(insert_row_only(conn, "CheckInventories",
                          {{"shopId", kSession.shopId},
                           {"employeeId", kSession.ownerId},
                           {"noProduct", 3},
                           {"checkCode", code},
                           {"time", time},
                           {"textSearch", normalize_search_text({code})},
                           {"status", status},
                           {"changeStatusTime", time},
                           {"trackingTime", {{"1", time}}},
                           {"lines", lines},
                           {"productIds", ids}}),
          "check");
  }
}

// One page measured in two ways. Both sides must describe the same rows: the page held inside
// store and the offset given to hand are set separately, and nothing checks that they match.
struct PageCase {
  std::string what;
  std::function<std::size_t()> store;  // the rows the list gave
  HandPage hand;
  // Rows to skip before the hand-written page starts: 0 for page 1 and 1,980 for page 100.
  std::int64_t offset = 0;
};

// Times the cases of one table, then prints and checks the plans of what the lists ran there. It
// clears fine on a bad plan and does not set it back to true, so one flag can be passed through
// all the lists.
void run_cases(DbConn& conn, const char* table, const std::vector<PageCase>& cases, int rounds, bool& fine) {
  TableStatementLog log(table);
  for (const PageCase& c : cases) {
    std::vector<double> store_times, hand_times;
    std::size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
      // Logging covers the first round alone, which is enough to see each statement; later rounds
      // run without it. The first time includes its cost, and the median of several rounds keeps
      // that out of the printed figure.
      if (r == 0) log.attach(conn);
      auto begin = Clock::now();
      rows = c.store();
      store_times.push_back(ms_since(begin));
      // Must come before the hand-written page runs on the same connection, or its statements
      // would be logged and judged as if the list had run them.
      TableStatementLog::detach(conn);
      begin = Clock::now();
      // A page without rows on either side ends the run, since a ratio against an empty read would
      // mean nothing.
      if (c.hand.run(conn, c.offset) == 0) die(c.what + ": hand read nothing");
      hand_times.push_back(ms_since(begin));
    }
    if (rows == 0) die(c.what + " listed nothing");
    std::printf("%-60s %10.2f %10.2f %7.2f\n", c.what.c_str(), median_of(store_times), median_of(hand_times),
                median_of(store_times) / median_of(hand_times));
  }
  std::printf("  query plans of the statements on %s:\n", table);
  // The call stands first on purpose: with fine first, && would skip it once an earlier list had
  // failed, and the later plans would not be printed.
  fine = print_list_plans(conn, log.sql) && fine;
}

std::size_t size_of(const Json& answer, const char* key) { return answer.at(key).size(); }

// Page 1 is asked for without a page parameter, so it measures the list's default; other pages are
// sent as text, as a query string carries them.
Json page_param(int page) { return page == 1 ? Json::object() : Json{{"page", std::to_string(page)}}; }

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rows = args.number(0, 100000);
  const int rounds = args.number(1, 7);
  // Tells whether a list is to be built and measured. As soon as one known name is found among the
  // arguments, only named lists count; with none, all do. Given "sales cash", it is true for cash
  // and false for checks.
  auto wanted = [&](const char* list) {
    for (const char* w : {"sales", "returns", "imports", "cash", "movements", "checks"})
      if (args.has_word(w)) return args.has_word(list);
    return true;
  };
  BenchDir dir("list-pages-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const std::string shop = kSession.shopId;
  auto start = Clock::now();
  {
    // One transaction around all the builders, so the rows share a single commit. A list that is
    // not wanted leaves its table empty, which is why the measuring blocks below ask wanted again.
    auto tx = check(Transaction::begin(conn), "begin");
    add_contacts(conn);
    if (wanted("sales")) add_sell_orders(conn, rows, false);
    if (wanted("returns")) add_sell_orders(conn, rows, true);
    if (wanted("imports")) add_import_orders(conn, rows);
    if (wanted("cash")) add_cash_book(conn, rows);
    if (wanted("movements")) add_movements(conn, rows);
    if (wanted("checks")) add_checks(conn, rows);
    check(tx.commit(), "commit");
  }
  std::printf("%d rows of each list, %d customers: built in %.1f s; %s\n", rows, kContacts,
              ms_since(start) / 1000, args.settings_label());
  std::printf("%-60s %10s %10s %7s\n", "page (median of rounds)", "store ms", "hand ms", "ratio");
  // 99 pages of 20 rows, so 1,980 rows are skipped. Each list needs more matching rows than that,
  // or run_cases stops the run. The completed tab is the tightest: with 4 matches in 30 rows it
  // needs roughly 14,900 rows.
  const std::int64_t later = (kLaterPage - 1) * 20;
  bool fine = true;

  if (wanted("sales")) {
    // The conditions of the hand-written pages, with the values bound in the order of the question
    // marks. They repeat by hand what each list filters on, so a change to a list's filter has to
    // be made here too for the comparison to stay fair.
    const std::string v34 = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ? AND \"statusOfOrder\" NOT IN (3,6)";
    const std::string done = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ? AND \"statusOfOrder\" = ?";
    const std::string plain = " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ?";
    // Orders of one time: the row stored last first, as the lists give them.
    const std::string order = " ORDER BY \"time\" DESC NULLS FIRST, +rowid DESC";
    // The unary plus leaves the value as it is but keeps SQLite from matching rowid to an index,
    // so it acts as a tie-break after the time. NULLS FIRST is needed because SQLite puts nulls
    // last in a descending order by default.
    const std::string by_status = " ORDER BY \"changeStatusTime\" DESC NULLS FIRST, +rowid DESC";
    std::vector<PageCase> cases;
    for (int page : {1, kLaterPage}) {
      const std::int64_t offset = page == 1 ? 0 : later;
      const std::string p = " page " + std::to_string(page);
      // The cases run after this loop has ended, so page is captured by copy; a reference to it
      // would dangle by then. conn and the other names taken by reference outlive run_cases.
      cases.push_back({"GET /sellOrder/listV34:" + p,
                       [&, page] { return size_of(check(list_sell_orders_v34(conn, kSession, page_param(page)), "v34"), "orders"); },
                       {"SellOrders", v34, {shop, std::int64_t{1}}, order, page == 1},
                       offset});
      // Used by both status cases of this page, each lambda holding its own copy. The lists get
      // the status as text, while the hand-written statement binds the integer 5.
      Json tab = page_param(page);
      tab["statusOfOrder"] = "5";
      cases.push_back({"GET /sellOrder/listV34: completed tab," + p,
                       [&, tab] { return size_of(check(list_sell_orders_v34(conn, kSession, tab), "v34 tab"), "orders"); },
                       {"SellOrders", done, {shop, std::int64_t{1}, std::int64_t{5}}, order, page == 1},
                       offset});
      cases.push_back({"GET /sellOrder/list:" + p,
                       [&, page] { return size_of(check(list_sell_orders(conn, kSession, page_param(page)), "list"), "orders"); },
                       {"SellOrders", plain, {shop, std::int64_t{1}}, order, page == 1},
                       offset});
      // With a status chosen this list is compared in the order of changeStatusTime, unlike the
      // completed tab above, which has the same conditions but goes by time.
      cases.push_back({"GET /sellOrder/list: status 5," + p,
                       [&, tab] { return size_of(check(list_sell_orders(conn, kSession, tab), "list tab"), "orders"); },
                       {"SellOrders", done, {shop, std::int64_t{1}, std::int64_t{5}}, by_status, page == 1},
                       offset});
    }
    run_cases(conn, "SellOrders", cases, rounds, fine);
  }
  if (wanted("returns")) {
    std::vector<PageCase> cases;
    for (int page : {1, kLaterPage})
      cases.push_back({"GET /returnOrder/list: page " + std::to_string(page),
                       [&, page] { return size_of(check(list_return_orders(conn, kSession, page_param(page)), "returns"), "orders"); },
                       {"SellOrders", " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ?", {shop, std::int64_t{-1}},
                        " ORDER BY \"time\" DESC NULLS FIRST", true},
                       page == 1 ? 0 : later});
    // The same table as the sales, but a call of its own, so the plans printed here are those of
    // the return list.
    run_cases(conn, "SellOrders", cases, rounds, fine);
  }
  if (wanted("imports")) {
    std::vector<PageCase> cases;
    for (int page : {1, kLaterPage}) {
      ImportOrderListQuery query;
      // The query is filled directly instead of being read from request parameters, and its page
      // index counts from zero: page 100 is index 99. The default filter has to be set here for
      // the same reason.
      query.page_index = page - 1;
      query.filter = default_import_order_filter();
      cases.push_back({"GET /importOrder/list: page " + std::to_string(page),
                       [&, query] { return size_of(check(serve_import_order_list(conn, kSession, query), "imports"), "records"); },
                       {"ImportOrders",
                        " WHERE \"shopId\" = ? AND \"kindOfOrder\" = ? AND \"status\" = ? AND \"labelIds_n\" IN (0, -1)",
                        {shop, std::int64_t{1}, std::int64_t{1}},
                        " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST",
                        page == 1},
                       page == 1 ? 0 : later});
    }
    run_cases(conn, "ImportOrders", cases, rounds, fine);
  }
  if (wanted("cash")) {
    std::vector<PageCase> cases;
    const std::string from = "2024-01-01T00:00:00+07:00", to = "2024-12-31T23:59:59+07:00";
    // The same two moments as above in UTC, for the hand-written statement: midnight at +07:00 is
    // 17:00 of the day before. The default 100,000 rows, five minutes apart from the start of
    // 2024, end in mid-December, so the range holds all of them and the list has to cope with the
    // full table.
    const std::string from_utc = "2023-12-31T17:00:00.000Z", to_utc = "2024-12-31T16:59:59.000Z";
    for (int page : {1, kLaterPage}) {
      Json query = {{"startTime", from}, {"endTime", to}};
      if (page != 1) query["page"] = page;
      cases.push_back({"GET /cashbook/list: a year, page " + std::to_string(page),
                       [&, query] { return size_of(check(list_cash_book_entries(conn, kSession, query), "cash"), "cashbooks"); },
                       {"CashBooks", " WHERE \"shopId\" = ? AND \"time\" >= ? AND \"time\" <= ?", {shop, from_utc, to_utc},
                        " ORDER BY \"time\" DESC NULLS FIRST, +rowid DESC", page == 1},
                       page == 1 ? 0 : later});
      // Added after the first case took its copy of query, so that case stays without the filter.
      // The filter is JSON inside a string, and the hand-written statement spells it out as type
      // IN (1).
      query["filter"] = R"({"type":[1]})";
      cases.push_back({"GET /cashbook/list: a year of receipts, page " + std::to_string(page),
                       [&, query] { return size_of(check(list_cash_book_entries(conn, kSession, query), "cash"), "cashbooks"); },
                       {"CashBooks", " WHERE \"shopId\" = ? AND \"time\" >= ? AND \"time\" <= ? AND \"type\" IN (1)",
                        {shop, from_utc, to_utc}, " ORDER BY \"time\" DESC NULLS FIRST, +rowid DESC", page == 1},
                       page == 1 ? 0 : later});
    }
    run_cases(conn, "CashBooks", cases, rounds, fine);
  }
  if (wanted("movements")) {
    std::vector<PageCase> cases;
    for (int page : {1, kLaterPage}) {
      // Type is left at its default here, and the hand-written page has no condition on it; the
      // second query sets it to 1 and reads the odd rows, half the table.
      MovementListQuery all{.page = page};
      cases.push_back({"GET /warehouse/listRecord: page " + std::to_string(page),
                       [&, all] { return size_of(check(list_movements(conn, kSession, all), "movements"), "records"); },
                       {"WareHouses", " WHERE \"shopId\" = ?", {shop},
                        " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST", true},
                       page == 1 ? 0 : later});
      MovementListQuery in{.page = page, .type = 1};
      cases.push_back({"GET /warehouse/listRecord: goods in, page " + std::to_string(page),
                       [&, in] { return size_of(check(list_movements(conn, kSession, in), "movements"), "records"); },
                       {"WareHouses", " WHERE \"shopId\" = ? AND \"type\" = ?", {shop, std::int64_t{1}},
                        " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST", true},
                       page == 1 ? 0 : later});
    }
    run_cases(conn, "WareHouses", cases, rounds, fine);
  }
  if (wanted("checks")) {
    std::vector<PageCase> cases;
    for (int page : {1, kLaterPage}) {
      CheckListQuery query{.page = page};
      cases.push_back({"GET /checkInventory/list: page " + std::to_string(page),
                       [&, query] { return size_of(check(list_check_inventories(conn, kSession, query), "checks"), "records"); },
                       {"CheckInventories", " WHERE \"shopId\" = ? AND \"status\" = ?", {shop, std::int64_t{1}},
                        " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST", page == 1},
                       page == 1 ? 0 : later});
      // Status 0 stands for every status, so the matching statement has no status condition. The
      // query above leaves the status at its default and is compared with status = 1.
      CheckListQuery every{.page = page, .status = 0};
      cases.push_back({"GET /checkInventory/list: every status, page " + std::to_string(page),
                       [&, every] { return size_of(check(list_check_inventories(conn, kSession, every), "checks"), "records"); },
                       {"CheckInventories", " WHERE \"shopId\" = ?", {shop},
                        " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST", page == 1},
                       page == 1 ? 0 : later});
    }
    run_cases(conn, "CheckInventories", cases, rounds, fine);
  }
  // Checked after all the lists, so a failing run still shows every figure and plan needed to find
  // the statement at fault.
  if (!fine) die("a list sorts or scans its whole table (see the plans above)");
  return 0;
}

}  // namespace list_pages_bench

MIREL_BENCH(list_pages,
            "[rows] [rounds] [lists...]: page 1 and page 100 of the sell-order, return, import, cash-book, "
            "warehouse-voucher and stock-check lists over 100,000 rows each, with their counts, against "
            "hand-written statements of the same pages (prints ratios and query plans).",
            list_pages_bench::run)
