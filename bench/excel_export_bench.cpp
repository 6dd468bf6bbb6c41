// The list exports on a large shop, on one connection opened as the server
// opens its store (memory security on unless --no-memory-security):
//   - the sell-order export of 20,000 orders with 60,000 lines, in the sales
//     layout (every kind) and the rent layout (the rent half);
//   - the cash-book export of 50,000 entries;
// each against a hand-written query of the same rows whose cells are
// written with bare libxlsxwriter calls, in the same run. Prints the time
// the database lock is held (read and fill), the save, the ratios of the
// whole export and the peak memory of the process.
//
//   excel_export_bench [orders=20000] [cash entries=50000] [rounds=3] [--no-memory-security]
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/excel_export/cash_book_export.hpp"
#include "modules/excel_export/export_files.hpp"
#include "modules/excel_export/sell_order_export.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"

namespace excel_export_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShop{"bench-shop", "bench-owner"};

// On Linux ru_maxrss is in KiB, so 204,800 becomes 200 MiB. It is the high-water mark of the whole
// process and does not fall, so a later report also carries the peaks of the seeding and of the
// runs before it.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The index is widened to 64 bits before the multiplication, since i * 1000 in int would overflow
// from i = 2,147,484. Of 50,000 entries the last, i = 49,999, lies 13 h 53 min 19 s after the
// first.
std::string time_of(int i) {
  // Spread over June 2024, one second apart.
  return millis_to_iso_text(1717200000000 + static_cast<std::int64_t>(i) * 1000);
}

// Fills the shop in one transaction. Orders, lines and cash entries compute the ids they refer to
// by modulo from the numbers of products (200) and contacts (2,000), so raising or lowering one of
// these counts means changing its modulo as well.
void seed(DbConn& conn, int orders, int cash_entries) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Cửa hàng Bench"}, {"currency", "VND"}}),
        "shop");
  for (int p = 0; p < 200; ++p) {
    check(insert_row_only(conn, "Products",
                          {{"productId", "p" + std::to_string(p)}, {"shopId", kShop.shopId},
                           {"productName", "Sản phẩm " + std::to_string(p)}, {"skuCode", "SKU" + std::to_string(p)},
                           {"properties", Json::array({{{"key", "Màu"}, {"value", "Đỏ"}}})}}),
          "product");
  }
  for (int c = 0; c < 2000; ++c) {
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", "c" + std::to_string(c)}, {"shopId", kShop.shopId},
                           {"fullName", "Khách " + std::to_string(c)}, {"phone", "0900 000 " + std::to_string(c)},
                           {"active", true}}),
          "contact");
  }
  // Even orders get kind 1 and odd ones kind 3, the kind the rent export asks for. Order 2,001,
  // for example, has kind 3 and contact c1.
  for (int o = 0; o < orders; ++o) {
    const std::string id = "o" + std::to_string(o);
    check(insert_row_only(conn, "SellOrders",
                          {{"orderId", id}, {"shopId", kShop.shopId}, {"orderCode", "DH" + std::to_string(o)},
                           {"time", time_of(o)}, {"kindOfOrder", o % 2 == 0 ? 1 : 3}, {"orderType", 1},
                           {"statusOfOrder", 5}, {"contactId", "c" + std::to_string(o % 2000)},
                           {"netAmount", 300000}, {"moneyPay", 100000}, {"noQuantity", 3}, {"noProduct", 3},
                           {"addressToShip", {{"detail", "12 Lê Lợi"}, {"province", {{"provinceName", "Hà Nội"}}}}}}),
          "order");
    // Three lines of 100,000 add up to the order's netAmount of 300,000 and match its counts of 3.
    // The products wrap around: order 199 gets p199, p0 and p1.
    for (int l = 0; l < 3; ++l) {
      check(insert_row_only(conn, "SellLines",
                            {{"orderLineId", id + "-" + std::to_string(l)}, {"orderId", id}, {"shopId", kShop.shopId},
                             {"productId", "p" + std::to_string((o + l) % 200)}, {"quantity", 1},
                             {"priceReal", 100000}, {"netAmount", 100000}}),
            "line");
    }
  }
  for (int e = 0; e < cash_entries; ++e) {
    check(insert_row_only(conn, "CashBooks",
                          {{"shopId", kShop.shopId}, {"time", time_of(e)}, {"type", e % 3 == 0 ? 2 : 1},
                           {"amount", 1000 + e}, {"note", "Ghi chú " + std::to_string(e)},
                           {"contactId", "c" + std::to_string(e % 2000)}}),
          "cash");
  }
  check(tx.commit(), "commit");
}

struct ExportTiming {
  double locked_ms = 0;  // read and fill, under the database lock
  double saved_ms = 0;   // close into the file and move into place
  double total() const { return locked_ms + saved_ms; }
};

// The caller passes a callable, not a finished export, so that the whole preparation falls inside
// the first interval. Its checked result must hold the filled workbook and the file name, which
// the second interval saves.
template <class Prepare>
ExportTiming time_export(const std::filesystem::path& folder, Prepare&& prepare) {
  ExportTiming t;
  auto start = Clock::now();
  auto prepared = check(prepare(), "export");
  t.locked_ms = ms_since(start);
  start = Clock::now();
  Request req;
  check(save_workbook_to_files(folder, req, std::move(prepared.workbook), prepared.name), "save");
  t.saved_ms = ms_since(start);
  return t;
}

// The hand-written side: one statement, every cell written by a bare
// libxlsxwriter call, the workbook closed into a file.
double hand_export(DbConn& conn, const std::filesystem::path& file, const char* sql,
                   const std::vector<SqlValue>& params, int columns_per_row) {
  // The clock covers creating the workbook, preparing the statement, reading, writing and closing,
  // so the result can be set against ExportTiming::total().
  const auto start = Clock::now();
  lxw_workbook* book = workbook_new(file.string().c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "S");
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0");
  auto stmt = check(conn.prepare_uncached(sql), "prepare");
  stmt.bind_all(params);
  const int n = stmt.column_count();
  lxw_row_t row = 1;
  while (check(stmt.step(), "step")) {
    for (int c = 0; c < columns_per_row; ++c) {
      // The sheet may be wider than the query; the cells then start again from the first column,
      // so that a row has as many cells as asked for. With 18 columns read and 22 asked for, cells
      // 18 to 21 repeat columns 0 to 3.
      const int i = c % n;
      const auto col = static_cast<lxw_col_t>(c);
      // The type is that of the value in this row, and it is asked for before the value is read,
      // because a conversion in SQLite can leave it undefined.
      switch (stmt.column_type(i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: worksheet_write_number(sheet, row, col, stmt.real(i), money); break;
        case SQLITE_TEXT: worksheet_write_string(sheet, row, col, stmt.text(i).c_str(), nullptr); break;
        // NULL lands here. libxlsxwriter ignores a blank that has no format, so no cell is stored.
        default: worksheet_write_blank(sheet, row, col, nullptr); break;
      }
    }
    ++row;
  }
  // Closing assembles and writes the file, so it belongs inside the timing. It also frees the
  // workbook with its sheet and format, which must not be used afterwards.
  if (workbook_close(book) != LXW_NO_ERROR) die("hand workbook");
  return ms_since(start);
}

// Gives one row per order line, 60,000 for 20,000 orders, and the LEFT JOINs keep an order whose
// line, contact or product is not found. The unary + keeps SQLite from using an index for that
// shopId term, which leaves the id to find the joined row. ?4 is the kind of order, with 0 for all
// kinds; it stands twice but is bound once. hand_export() wraps around after these 18 columns.
constexpr const char* kHandOrders =
    "SELECT o.orderId, o.orderCode, o.time, o.noProduct, o.noQuantity, o.netAmount, o.moneyPay, o.statusOfOrder, "
    "o.kindOfOrder, o.note, l.orderLineId, l.quantity, l.priceReal, l.netAmount, c.fullName, c.phone, p.productName, "
    "p.skuCode FROM SellOrders o LEFT JOIN SellLines l ON l.orderId = o.orderId AND +l.shopId = o.shopId "
    "LEFT JOIN Contacts c ON c.contactId = o.contactId AND +c.shopId = o.shopId "
    "LEFT JOIN Products p ON p.productId = l.productId AND +p.shopId = o.shopId "
    "WHERE o.shopId = ?1 AND o.time >= ?2 AND o.time <= ?3 AND (?4 = 0 OR o.kindOfOrder = ?4) "
    "ORDER BY o.time DESC, o.orderId, l.orderLineId";
constexpr const char* kHandCash =
    "SELECT b.time, b.type, b.classifyId, b.note, b.amount, b.typeOfMoneyId, b.employeeId, c.fullName, c.phone "
    "FROM CashBooks b LEFT JOIN Contacts c ON c.contactId = b.contactId "
    "WHERE b.shopId = ?1 AND b.time >= ?2 AND b.time <= ?3 ORDER BY b.time DESC";

// A ratio above 1 means that the export took longer: 900 ms of preparing and 600 ms of saving
// against 1,000 ms by hand print 1.50x. The peak is read at printing, after both sides have run.
void report(const char* what, const ExportTiming& t, double hand_ms) {
  std::printf("%-34s lock held %8.0f ms, save %6.0f ms, whole %8.0f ms | hand %8.0f ms | ratio %.2fx | peak %ld MiB\n",
              what, t.locked_ms, t.saved_ms, t.total(), hand_ms, t.total() / hand_ms, peak_rss_mib());
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int orders = args.number(0, 20000);
  const int cash_entries = args.number(1, 50000);
  const int rounds = args.number(2, 3);
  BenchDir dir("excel-export-bench");
  const std::filesystem::path exports = dir.fresh_file().replace_extension("exports");
  std::filesystem::create_directories(exports);
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  auto start = Clock::now();
  seed(conn, orders, cash_entries);
  std::printf("%s; %d orders with %d lines (half rent), %d cash-book entries seeded in %.0f ms\n",
              args.settings_label(), orders, orders * 3, cash_entries, ms_since(start));

  const ExportTimeRange range{"2024-01-01T00:00:00.000Z", "2024-12-31T00:00:00.000Z"};
  // The two bodies have their counterparts in the hand runs below, which bind ?4 as 0 for all
  // kinds and as 3 for the rent half.
  SellOrderExportBody all{.range = range, .contact_id = {}, .kind_of_order = {}, .include_all = true};
  SellOrderExportBody rent{.range = range, .contact_id = {}, .kind_of_order = 3, .include_all = false};
  // The plans are printed before the rounds, outside their timing. Column 3 of EXPLAIN QUERY PLAN
  // is the readable detail.
  for (const char* sql : {kHandOrders, kHandCash}) {
    auto plan = check(conn.prepare_uncached(std::string("EXPLAIN QUERY PLAN ") + sql), "plan");
    while (check(plan.step(), "plan step")) std::printf("  plan: %s\n", plan.text(3).c_str());
  }
  // Within a round an export runs first and its hand query right after it on the same connection.
  // Each round is reported by itself, without a mean or median, so the spread between rounds stays
  // visible.
  for (int r = 0; r < rounds; ++r) {
    std::printf("round %d\n", r + 1);
    auto sales = time_export(exports, [&] { return prepare_sell_order_export(conn, kShop, all, exports); });
    double hand = hand_export(conn, exports / "hand-sales.xlsx", kHandOrders,
                              {kShop.shopId, range.start, range.end, std::int64_t{0}}, 22);
    // The row counts in these labels are fixed text for the default sizes and do not follow the
    // arguments.
    report("sell orders, sales layout (60k)", sales, hand);
    auto rents = time_export(exports, [&] { return prepare_sell_order_export(conn, kShop, rent, exports); });
    hand = hand_export(conn, exports / "hand-rent.xlsx", kHandOrders,
                       {kShop.shopId, range.start, range.end, std::int64_t{3}}, 21);
    report("sell orders, rent layout (30k)", rents, hand);
    auto cash = time_export(exports, [&] { return prepare_cash_book_export(conn, kShop, range, exports); });
    hand = hand_export(conn, exports / "hand-cash.xlsx", kHandCash, {kShop.shopId, range.start, range.end}, 10);
    report("cash book (50k)", cash, hand);
  }
  return 0;
}

}  // namespace excel_export_bench

MIREL_BENCH(excel_export,
            "[orders] [cash entries] [rounds]: the sell-order export (both layouts) and the cash-book export "
            "against a hand-written query whose cells go through bare libxlsxwriter calls (prints the lock time, "
            "ratios and peak memory).",
            excel_export_bench::run)
