// The pay-book statements and workbooks on a large shop, on one connection
// opened as the server opens its store (memory security on unless
// --no-memory-security): 50,000 pay-book entries over 2,000 contacts, each
// debt behind a sale or an import receipt of three lines, the debt chains
// (debtAmount) and the contacts' debt totals kept consistent. Times
//   - the pay-book workbook of the year (read and fill under the lock, then
//     the save),
//   - the debt statement of the contact with the most entries,
//   - that contact's debt report in the three scopes (a year with the
//     debt-free orders, since the debt last stood at zero, the open debts),
// each against the statements it ran, captured and replayed bare on the same
// connection. Prints medians, ratios, the time the database lock is held and
// the query plans, and fails when a pay-book statement that ranges on time
// or on a contact does not read the (shopId, time) or the (shopId,
// contactId, time, ...) index.
//
//   paybook_export_bench [entries=50000] [contacts=2000] [rounds=5] [--no-memory-security]
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/excel_export/debt_report_workbook.hpp"
#include "modules/excel_export/export_files.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "modules/excel_export/pay_book_workbook.hpp"
#include "statement_replay.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"

namespace paybook_export_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kPayShop{"bench-shop", "bench-owner"};
constexpr const char* kBusiest = "contact-0";
constexpr std::int64_t kYearFrom = 1704042000000;  // 2024-01-01T00:00:00+07:00
constexpr std::int64_t kYearMs = 366LL * 86400000;
constexpr int kLinesPerDocument = 3;
constexpr int kCatalogue = 300;

std::string contact_of(int i) { return "contact-" + std::to_string(i); }

// Every tenth entry is the busiest contact's, the others go round the rest.
int contact_index(int i, int contacts) { return i % 10 == 0 ? 0 : 1 + (i / 10 * 9 + i % 10 - 1) % (contacts - 1); }

// One side of one contact's book while the shop is written: the running
// debt and the debts not yet settled (their row index).
struct SideChain {
  double debt = 0;
  std::vector<std::size_t> open;
  int entries = 0;
};

void add_document(DbConn& conn, bool sale, const std::string& id, const std::string& contact,
                  const std::string& time, double amount, int i) {
  const std::string shop = kPayShop.shopId;
  if (sale)
    check(insert_row_only(conn, "SellOrders",
                          {{"orderId", id}, {"shopId", shop}, {"contactId", contact}, {"orderCode", "DH" + std::to_string(i)},
                           {"time", time}, {"changeStatusTime", time}, {"kindOfOrder", 1}, {"orderType", 1},
                           {"statusOfOrder", 5}, {"netAmount", amount}, {"moneyPay", 0}, {"otherFee", 0},
                           {"transportFee", 0}, {"moneyDiscount", 0}, {"noProduct", kLinesPerDocument}}),
          "sale");
  else
    check(insert_row_only(conn, "ImportOrders",
                          {{"orderId", id}, {"shopId", shop}, {"contactId", contact},
                           {"warehouseCode", "NH" + std::to_string(i)}, {"time", time}, {"changeStatusTime", time},
                           {"status", 1}, {"kindOfOrder", 1}, {"netAmount", amount}, {"moneyPay", 0}, {"fee", 0},
                           {"noProduct", kLinesPerDocument}}),
          "import");
  for (int l = 0; l < kLinesPerDocument; ++l) {
    const std::string product = "product-" + std::to_string((i + l) % kCatalogue);
    const double part = l + 1 < kLinesPerDocument ? amount / kLinesPerDocument
                                                  : amount - (kLinesPerDocument - 1) * (amount / kLinesPerDocument);
    if (sale)
      check(insert_row_only(conn, "SellLines",
                            {{"orderLineId", id + "-" + std::to_string(l)}, {"orderId", id}, {"shopId", shop},
                             {"productId", product}, {"quantity", 1}, {"priceReal", part}, {"netAmount", part},
                             {"time", time}}),
            "sell line");
    else
      check(insert_row_only(conn, "ImportLines",
                            {{"lineId", id + "-" + std::to_string(l)}, {"orderId", id}, {"shopId", shop},
                             {"productId", product}, {"quantity", 1}, {"priceCost", part}, {"netAmount", part},
                             {"time", time}}),
            "import line");
  }
}

// The shop: a third of the entries on the import side (type 1 debts, type
// 11 payments), the rest on the sale side (2 and 22). On each side of each
// contact every tenth entry of the first half of the year is a payment
// that settles the whole debt (debtAmount 0); later debts stay open, so the
// busiest contact has some 1,500 open sale debts. One entry in fifty is a
// retired copy (aliveStatus 0) that no chain counts.
void build_pay_shop(DbConn& conn, int entries, int contacts) {
  const std::string shop = kPayShop.shopId;
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", shop}, {"shopName", "Cửa hàng Bench"}, {"currency", "VND"}}),
        "shop");
  for (int p = 0; p < kCatalogue; ++p)
    check(insert_row_only(conn, "Products",
                          {{"productId", "product-" + std::to_string(p)}, {"shopId", shop},
                           {"productName", "Sản phẩm " + std::to_string(p)}, {"skuCode", "SKU" + std::to_string(p)},
                           {"unit", "Cái"}, {"properties", Json::array({{{"key", "Màu"}, {"value", "Đỏ"}}})}}),
          "product");
  std::vector<Json> rows;
  rows.reserve(static_cast<std::size_t>(entries));
  std::vector<SideChain> chains(static_cast<std::size_t>(contacts) * 2);
  const std::int64_t step = kYearMs / entries;
  for (int i = 0; i < entries; ++i) {
    const int c = contact_index(i, contacts);
    const bool sale = (i / 10) % 3 != 0;
    const std::int64_t at = kYearFrom + i * step;
    const std::string time = millis_to_iso_text(at);
    Json row = {{"payBookId", fmt::format("pb-{:06}", i)}, {"shopId", shop}, {"employeeId", kPayShop.ownerId},
                {"contactId", contact_of(c)}, {"time", time}, {"createdAt", time}, {"typeOfMoneyId", "cash"},
                {"aliveStatus", 1}};
    const double amount = 100000 + (i % 97) * 3000;
    if (i % 50 == 25) {  // a retired copy: listed by the workbook only
      row.update({{"type", sale ? 2 : 1}, {"amount", amount}, {"remain", 0}, {"paid", 0}, {"aliveStatus", 0},
                  {"debtAmount", 0}, {"note", "Đã thay"}});
      rows.push_back(std::move(row));
      continue;
    }
    SideChain& chain = chains[static_cast<std::size_t>(c) * 2 + (sale ? 1 : 0)];
    if (++chain.entries % 10 == 0 && at < kYearFrom + kYearMs / 2 && chain.debt > 0) {
      for (std::size_t k : chain.open) rows[k].update({{"remain", 0}, {"paid", rows[k]["amount"]}});
      row.update({{"type", sale ? 22 : 11}, {"amount", chain.debt}, {"remain", 0}, {"paid", chain.debt},
                  {"debtAmount", 0}, {"note", "Thanh toán"}});
      chain.debt = 0;
      chain.open.clear();
    } else {
      const std::string document = (sale ? "sale-" : "import-") + std::to_string(i);
      add_document(conn, sale, document, contact_of(c), time, amount, i);
      chain.debt += amount;
      chain.open.push_back(rows.size());
      row.update({{"type", sale ? 2 : 1}, {"amount", amount}, {"remain", amount}, {"paid", 0},
                  {"debtAmount", chain.debt}, {"referFromId", document}, {"orderId", document},
                  {"referFromName", sale ? "Sell_Order" : "Import_Order"}});
    }
    rows.push_back(std::move(row));
  }
  for (const Json& row : rows) check(insert_row_only(conn, "PayBooks", row), "pay book");
  for (int c = 0; c < contacts; ++c)
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", contact_of(c)}, {"shopId", shop}, {"fullName", "Khách " + std::to_string(c)},
                           {"phone", fmt::format("09{:08}", c)}, {"active", true},
                           {"debtFromBuyer", chains[static_cast<std::size_t>(c) * 2 + 1].debt},
                           {"debtFromSeller", chains[static_cast<std::size_t>(c) * 2].debt},
                           {"updatedAt", millis_to_iso_text(kYearFrom + c)}}),
          "contact");
  check(tx.commit(), "commit");
}

// One operation: its own rounds against its captured statements replayed
// bare, alternating.
struct Measured {
  double route_ms = 0;
  double bare_ms = 0;
  std::vector<std::string> sql;
};

Measured measure(DbConn& conn, int rounds, const std::function<void()>& work) {
  Measured m;
  m.sql = capture_statements(conn, work);
  ReplayedStatements bare(conn, m.sql);
  std::tie(m.route_ms, m.bare_ms) = alternating_medians(rounds, [&] { work(); return 0; }, [&] { return bare.run(); });
  return m;
}

void print_measured(const std::string& what, const Measured& m, const char* lock_note = "") {
  std::printf("%-62s %9.2f ms | bare %8.2f ms | ratio %5.2fx | %zu statements%s\n", what.c_str(), m.route_ms,
              m.bare_ms, m.route_ms / m.bare_ms, m.sql.size(), lock_note);
}

// The plans of the statements on PayBooks; each that ranges on time must
// search PayBooks_shopId_time and each that names a contact must search
// the (shopId, contactId, time, ...) index. Gives the number of misses.
int check_pay_book_plans(DbConn& conn, const std::vector<std::string>& sql) {
  int misses = 0;
  for (const std::string& s : sql) {
    if (s.find("FROM \"PayBooks\"") == std::string::npos) continue;
    // The expanded text carries the values: a bound contact or time bound.
    const bool by_contact = s.find("\"contactId\" = '") != std::string::npos;
    const bool by_time = s.find("\"time\" >= '") != std::string::npos || s.find("\"time\" <= '") != std::string::npos;
    std::string plan;
    auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + s), "plan");
    while (check(stmt.step(), "plan step")) plan += stmt.text(3) + "\n";
    const char* wanted = by_contact ? "INDEX PayBooks_shopId_contactId_time_createdAt_payBookId ("
                         : by_time  ? "INDEX PayBooks_shopId_time ("
                                    : nullptr;
    const bool ok = wanted == nullptr || (plan.find("SEARCH ") != std::string::npos && plan.find(wanted) != std::string::npos);
    if (!ok) ++misses;
    std::printf("    [%s] %s\n", ok ? (wanted ? "index ok" : "no range") : "INDEX MISSED", s.substr(0, 170).c_str());
    std::string line;
    for (char ch : plan) {
      if (ch != '\n') { line += ch; continue; }
      std::printf("      %s\n", line.c_str());
      line.clear();
    }
  }
  return misses;
}

// The statement's reads written by hand: the open debts of one side, then
// their documents joined to their lines and products through the lines'
// orderId index, every cell read. Gives the number of cells.
std::size_t hand_statement_reads(DbConn& conn, std::int64_t pay_book_type) {
  static const std::string open_debts =
      "SELECT * FROM PayBooks INDEXED BY PayBooks_shopId_contactId_time_createdAt_payBookId "
      "WHERE shopId = ?1 AND contactId = ?2 AND aliveStatus = 1 AND type = ?3 AND remain > 0.000001 "
      "ORDER BY time, createdAt, payBookId";
  const bool sale = pay_book_type == 2;
  const std::string documents = fmt::format(
      "SELECT o.*, l.*, p.productName, p.unit, p.skuCode, p.classifyId FROM {0} o "
      "JOIN {1} l INDEXED BY {1}_orderId ON l.orderId = o.orderId AND l.shopId = o.shopId "
      "LEFT JOIN Products p ON p.productId = l.productId "
      "WHERE o.shopId = ?1 AND o.orderId IN (SELECT referFromId FROM PayBooks "
      "INDEXED BY PayBooks_shopId_contactId_time_createdAt_payBookId WHERE shopId = ?1 AND contactId = ?2 "
      "AND aliveStatus = 1 AND type = ?3 AND remain > 0.000001) ORDER BY l.rowid",
      sale ? "SellOrders" : "ImportOrders", sale ? "SellLines" : "ImportLines");
  std::size_t cells = 0;
  for (const std::string* sql : {&open_debts, &documents}) {
    auto stmt = check(conn.prepare(*sql), "prepare hand");
    stmt.bind_all({SqlValue(kPayShop.shopId), SqlValue(std::string(kBusiest)), SqlValue(pay_book_type)});
    while (check(stmt.step(), "hand step"))
      for (int c = 0; c < stmt.column_count(); ++c, ++cells) (void)stmt.text_view(c);
    sqlite3_reset(stmt.raw());
  }
  return cells;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int entries = args.number(0, 50000), contacts = args.number(1, 2000), rounds = args.number(2, 5);
  BenchDir dir("paybook-export-bench");
  const std::filesystem::path exports = dir.fresh_file().replace_extension("exports");
  std::filesystem::create_directories(exports);
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_pay_shop(conn, entries, contacts); });
  const auto busiest = check(conn.query_text("SELECT COUNT(*) FROM PayBooks WHERE contactId = '" +
                                             std::string(kBusiest) + "'"), "count");
  std::printf("%d pay-book entries over %d contacts (%s of them the busiest contact's), built in %.1f s; %s\n",
              entries, contacts, busiest ? busiest->c_str() : "?", built, args.settings_label());

  int misses = 0;
  std::vector<std::string> all_sql;
  auto keep = [&](const Measured& m) { all_sql.insert(all_sql.end(), m.sql.begin(), m.sql.end()); };

  // The pay-book workbook of the year: the lock covers the read and fill.
  const ExportTimeRange year{millis_to_iso_text(kYearFrom), millis_to_iso_text(kYearFrom + kYearMs - 1)};
  std::vector<double> locked, saved;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    auto prepared = check(prepare_pay_book_export(conn, kPayShop, year, exports), "pay-book workbook");
    locked.push_back(ms_since(start));
    start = Clock::now();
    Request req;
    check(save_workbook_to_files(exports, req, std::move(prepared.workbook), prepared.name), "save");
    saved.push_back(ms_since(start));
  }
  const Measured book = measure(conn, rounds, [&] {
    auto skip = [](std::vector<Json>&) -> Status { return {}; };
    const ExportStatement period = pay_book_period_query(kPayShop.shopId, year);
    check(for_each_json_row_page(conn, period.sql, period.params, kExportPageRows, skip), "period rows");
    check(for_each_store_page(conn, "Contacts", pay_book_debt_contacts_query(kPayShop.shopId), kExportPageRows, skip),
          "debt contacts");
  });
  std::printf("pay-book workbook of the year: lock held %.1f ms (read and fill), save %.1f ms\n", median_of(locked),
              median_of(saved));
  print_measured("  its reads (period entries, debt contacts)", book);
  keep(book);

  // The busiest contact's debt statement, both sides.
  for (std::int64_t type : {std::int64_t{1}, std::int64_t{2}}) {
    std::size_t items = 0;
    const Measured m = measure(conn, rounds, [&] {
      auto answer = check(debt_statement(conn, kPayShop, DebtStatementInput{kBusiest, type}), "statement");
      if (!answer.matched) die("the statement does not reconcile: " + answer.body.dump());
      items = answer.body["statement"]["items"].size();
    });
    print_measured(fmt::format("debt statement, type {} ({} open debts)", type, items), m, " (all under the lock)");
    const auto [route_ms, hand_ms] = alternating_medians(
        rounds, [&] { return check(debt_statement(conn, kPayShop, DebtStatementInput{kBusiest, type}), "statement"); },
        [&] { return hand_statement_reads(conn, type == 1 ? 2 : 1); });
    std::printf("  against two hand-written reads (open debts; documents with lines and products): %.2f ms, "
                "ratio %.2fx\n", hand_ms, route_ms / hand_ms);
    keep(m);
  }

  // The busiest contact's debt report in each scope, both sides.
  for (const char* scope : {"range", "cycle", "open"}) {
    for (std::int64_t kind : {std::int64_t{1}, std::int64_t{2}}) {
      DebtReportInput input{.contact_id = kBusiest, .start = year.start, .end = year.end, .kind = kind,
                            .scope = scope, .include_no_debt_orders = std::string(scope) == "range"};
      std::vector<double> report_locked;
      for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        auto prepared = check(prepare_debt_report_export(conn, kPayShop, input, exports), "debt report");
        report_locked.push_back(ms_since(start));
      }
      const Json shop = *check(select_row_by_pk(conn, "Shops", kPayShop.shopId), "shop");
      const Json contact = *check(find_shop_contact_in_paybook_export(conn, kPayShop.shopId, kBusiest), "contact");
      std::size_t rows = 0;
      std::string kept_scope;
      const Measured m = measure(conn, rounds, [&] {
        auto data = check(build_debt_report_data(conn, kPayShop.shopId, shop, contact, input), "report data");
        rows = data.rows.size();
        kept_scope = data.scope;
      });
      if (std::string(scope) == "open" && kept_scope != "open") die("the open scope fell back to " + kept_scope);
      print_measured(fmt::format("debt report {} kind {} ({} rows), data", scope, kind, rows), m);
      std::printf("  whole report workbook filled (lock held) %.1f ms\n", median_of(report_locked));
      keep(m);
    }
  }

  std::printf("query plans of the pay-book statements:\n");
  std::sort(all_sql.begin(), all_sql.end());
  all_sql.erase(std::unique(all_sql.begin(), all_sql.end()), all_sql.end());
  misses = check_pay_book_plans(conn, all_sql);
  std::printf("other statements' plans:\n");
  std::vector<std::string> others;
  for (const std::string& s : all_sql)
    if (s.find("FROM \"PayBooks\"") == std::string::npos) others.push_back(s);
  print_statement_plans(conn, others);
  if (misses > 0) die(std::to_string(misses) + " pay-book statement(s) do not read the expected index");
  return 0;
}

}  // namespace paybook_export_bench

MIREL_BENCH(paybook_export,
            "[entries] [contacts] [rounds]: the pay-book workbook of a year, the busiest contact's debt statement "
            "and debt report in its three scopes over 50,000 entries with their documents, against the statements "
            "they ran replayed bare (ratios, lock time, and a check that the pay-book reads search the (shopId, "
            "time) and (shopId, contactId, time, ...) indexes).",
            paybook_export_bench::run)
