// Stock vouchers on one connection opened as the server opens its store
// (memory security on unless --no-memory-security): write_stock_movement of
// a 100-line voucher whose lines are boxes of 12 (each folded into its
// classify's base unit) against hand-written prepared statements doing the
// same work (the code count, the base-unit lookups, the same rows inserted);
// then GET /warehouse/listRecord's work (first page with its count, a later
// page, a text search) over 50,000 vouchers of the shop.
//
//   warehouse_bench [vouchers=50000] [rounds=7] [--no-memory-security]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/movement_reads.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace warehouse_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Products, vouchers, the hand-written statements and the session all use this one id. The
// base-unit lookup and the lists filter on it, so a different value in one place would find
// nothing.
constexpr const char* kShop = "bench-shop";
constexpr int kLines = 100;

// 100 classifies, each with a base unit and a box of 12.
void add_products(DbConn& conn) {
  for (int c = 0; c < kLines; ++c) {
    const std::string cls = "cls-" + std::to_string(c);
    for (int unit = 0; unit < 2; ++unit) {
      // Unit 0 is the piece with ratio 1, unit 1 the box with ratio 12. Both rows share the
      // classifyId, which is how a box line leads to its piece: HandWriter looks up the row with
      // the same classifyId and unitId 0.
      check(insert_row_only(conn, "Products",
                            Json{{"productId", cls + (unit ? "-box" : "-piece")},
                                 {"shopId", kShop},
                                 {"classifyId", cls},
                                 {"unitId", unit},
                                 {"ratioToBaseUnit", unit ? 12 : 1},
                                 {"active", true}}),
            "product");
    }
  }
}

// Each line is 2 boxes at 120,000, so its netAmount is 240,000. HandWriter binds the folded
// figures as constants, so a change to quantity, price, noInventory or ratio here must be repeated
// in its write().
std::vector<StockMovementLine> box_lines() {
  std::vector<StockMovementLine> lines;
  for (int c = 0; c < kLines; ++c) {
    const std::string cls = "cls-" + std::to_string(c);
    lines.push_back(StockMovementLine{.productId = cls + "-box",
                                      .classifyId = cls,
                                      .employeeId = "owner",
                                      .time = "2025-03-01T08:00:00.000Z",
                                      .quantity = 2,
                                      .priceCost = 120000,
                                      .averagePriceCost = 120000,
                                      .netAmount = 240000,
                                      .noInventory = 5,
                                      .ratioToBaseUnit = 12,
                                      .type = 1,
                                      .action = 1});
  }
  return lines;
}

// The totals must agree with box_lines(): 100 lines of 240,000 give 24,000,000, and 100 lines of 2
// boxes give 200. Only the note depends on i.
StockMovement voucher(int i) {
  return StockMovement{.shopId = kShop,
                       .employeeId = "owner",
                       .time = "2025-03-01T08:00:00.000Z",
                       .note = "Đơn nhập hàng NH" + std::to_string(i),
                       .referFromId = "order",
                       .referFromName = "Import_Order",
                       .type = 1,
                       .action = 1,
                       .noProduct = kLines,
                       .netAmount = 24000000,
                       .noQuantity = 200};
}

// The same voucher by hand: the running count, a base-unit lookup per line,
// then every row through prepared inserts.
struct HandWriter {
  // Prepared once in the constructor and reused by each write, so the cost of compiling the SQL
  // stays out of the timed calls. The tables must exist before a HandWriter is built.
  Stmt count, base, line, header;
  explicit HandWriter(DbConn& conn)
      : count(check(conn.prepare_uncached("SELECT count(*) FROM WareHouses WHERE shopId = ? AND type = ?"), "count")),
        base(check(conn.prepare_uncached("SELECT productId FROM Products WHERE shopId = ? AND classifyId = ? AND "
                                         "unitId = 0 LIMIT 1"),
                   "base")),
        line(check(conn.prepare_uncached(
                       "INSERT INTO WareHouseLines (lineId, warehouseId, shopId, employeeId, contactId, productId, "
                       "quantity, priceCost, averagePriceCost, netAmount, noInventory, time, type, action, classifyId, "
                       "ratioToBaseUnit, createdAt, updatedAt) VALUES (?,?,?,?,NULL,?,?,?,?,?,?,?,?,?,?,1,?,?)"),
                   "line")),
        header(check(conn.prepare_uncached(
                         "INSERT INTO WareHouses (warehouseId, shopId, employeeId, contactId, noProduct, noQuantity, "
                         "netAmount, warehouseCode, time, note, type, action, textSearch, referFromId, referFromName, "
                         "validTax, createdAt, updatedAt) VALUES (?,?,?,NULL,?,?,?,?,?,?,?,?,?,?,?,1,?,?)"),
                     "header")) {}

  void write(int i) {
    count.bind(1, kShop).bind(2, 1);
    check(count.step(), "count");
    // The code is the number of type 1 vouchers already stored plus one: with 3 in the table the
    // next is NK4. The count has to be read before the reset below, which discards the current
    // row.
    const std::string code = "NK" + std::to_string(count.int64(0) + 1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each of
    // the four statements is reset after use, ready for the next line or the next write.
    sqlite3_reset(count.raw());
    const std::string id = generate_uuid(), stamp = next_movement_stamp();
    for (const auto& l : box_lines()) {
      base.bind(1, kShop).bind(2, l.classifyId.get<std::string>());
      check(base.step(), "base");
      // Held in a string of its own, because the row it came from is gone after the reset and the
      // value is bound into the line insert afterwards.
      const std::string product = base.text(0);
      sqlite3_reset(base.raw());
      // The box figures folded into pieces: 2 boxes x 12 = 24.
      line.bind(1, generate_uuid()).bind(2, id).bind(3, kShop).bind(4, "owner").bind(5, product).bind(6, 24.0);
      // The price falls as the quantity grows, 120,000 / 12 = 10,000, so the amount stays 24 x
      // 10,000 = 240,000. The inventory of 5 boxes becomes 60 pieces. The SQL text writes
      // ratioToBaseUnit as 1, since these values are already in the base unit.
      line.bind(7, 10000.0).bind(8, 10000.0).bind(9, 240000.0).bind(10, 60.0).bind(11, "2025-03-01T08:00:00.000Z");
      line.bind(12, 1).bind(13, 1).bind(14, l.classifyId.get<std::string>()).bind(15, stamp).bind(16, stamp);
      check(line.step(), "line");
      sqlite3_reset(line.raw());
    }
    const std::string note = "Đơn nhập hàng NH" + std::to_string(i);
    // The header keeps the voucher's own totals: 200 counts boxes, although the lines just
    // inserted hold 24 pieces each.
    header.bind(1, id).bind(2, kShop).bind(3, "owner").bind(4, 100.0).bind(5, 200.0).bind(6, 24000000.0);
    header.bind(7, code).bind(8, "2025-03-01T08:00:00.000Z").bind(9, note).bind(10, 1).bind(11, 1);
    // Built from the code as well as the note, so it can only be bound once the running count has
    // given the code.
    header.bind(12, normalize_search_text({code, note})).bind(13, "order").bind(14, "Import_Order");
    header.bind(15, stamp).bind(16, stamp);
    check(header.step(), "header");
    sqlite3_reset(header.raw());
  }
};


void report(const char* what, const std::vector<double>& times) {
  std::printf("%-50s median %8.2f ms\n", what, median_of(times));
}

// Vouchers of the shop without lines, over a year, by hand (the list reads
// only WareHouses).
void add_vouchers(DbConn& conn, int n) {
  auto insert = check(
      conn.prepare_uncached("INSERT INTO WareHouses (warehouseId, shopId, warehouseCode, time, note, type, action, "
                            "textSearch, validTax, createdAt, updatedAt, noProduct, noQuantity, netAmount) "
                            "VALUES (?,?,?,?,?,?,?,?,1,?,?,1,1,1000)"),
      "insert");
  // One transaction around the whole loop, so SQLite commits once and not once per voucher; with
  // 50,000 rows that decides how long the setup takes.
  auto tx = check(Transaction::begin(conn), "begin");
  for (int i = 0; i < n; ++i) {
    // Types alternate, so a list filtered by type matches half of these vouchers. Each type has
    // its own run of codes: i = 0, 1, 2, 3 gives XK1, NK1, XK2, NK2.
    const int type = i % 2;
    const std::string code = (type ? "NK" : "XK") + std::to_string(i / 2 + 1);
    const std::string note = "Đơn hàng DH" + std::to_string(i) + " khách " + std::to_string(i % 500);
    // Vouchers lie 600,000 ms (ten minutes) apart, so 50,000 of them span about 347 days and no
    // two share a time.
    const std::string time = *format_time_millis(1'704'067'200'000 + std::int64_t(i) * 600'000);
    insert.bind(1, generate_uuid()).bind(2, kShop).bind(3, code).bind(4, time).bind(5, note).bind(6, type);
    insert.bind(7, type ? 1 : 2).bind(8, normalize_search_text({code, note})).bind(9, time).bind(10, time);
    check(insert.step(), "voucher");
    sqlite3_reset(insert.raw());
  }
  check(tx.commit(), "commit");
}

// Takes parameters as text and passes them through read_movement_list_query, so the bench cases
// hold parsed queries. This happens once per case, outside the timed loop.
MovementListQuery query_of(std::vector<std::pair<std::string, std::string>> params) {
  QueryParams q;
  for (auto& [k, v] : params) q.first.emplace(k, v);
  return check(read_movement_list_query(q), "query");
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int vouchers = args.number(0, 50000);
  const int rounds = args.number(1, 7);
  BenchDir dir("warehouse-bench");
  const std::string key = random_hex_key();
  const auto file = dir.fresh_file();
  DbConn conn = open_like_server(file, key, args);
  check(sync_schema(conn, key), "schema");
  std::printf("%s\n", args.settings_label());
  {
    // The products are committed before any voucher is written, since both sides look up base
    // units among them.
    auto tx = check(Transaction::begin(conn), "begin");
    add_products(conn);
    check(tx.commit(), "commit");
  }

  HandWriter hand(conn);
  std::vector<double> store, by_hand;
  // The two sides take turns, so a slow spell of the machine or a growing table affects both
  // alike. Both also build the 100 lines inside the timed call, the store as an argument and the
  // hand side within write().
  for (int r = 0; r < rounds; ++r) {
    store.push_back(timed(conn, [&] { check(write_movement(conn, voucher(r), box_lines(), nullptr), "write"); }));
    by_hand.push_back(timed(conn, [&] { hand.write(r); }));
  }
  report("write_stock_movement, 100 box lines folded", store);
  report("hand-written statements, same rows", by_hand);
  std::printf("ratio store / hand: %.2f\n", median_of(store) / median_of(by_hand));

  // Added only after the write timings: the hand side counts the shop's vouchers on each write,
  // and 50,000 more rows would change what that comparison measures.
  add_vouchers(conn, vouchers);
  const Session session{kShop, "owner"};
  // The search case is typed without accents while the notes say "khách", so it relies on the
  // normalized textSearch column. With 50,000 vouchers, i % 500 equals 17 for 100 of them. Page
  // 100 needs enough vouchers to exist: a small count on the command line can leave it empty.
  const std::pair<const char*, MovementListQuery> lists[] = {
      {"list: first page with count", query_of({})},
      {"list: page 100 with count", query_of({{"page", "100"}})},
      {"list: goods out, first page with count", query_of({{"type", "0"}})},
      {"list: text search, first page with count", query_of({{"textSearch", "khach 17"}})},
  };
  std::printf("%d vouchers\n", vouchers);
  for (const auto& [what, query] : lists) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      Json answer = check(list_movements(conn, session, query), "list");
      // The time is taken before the answer is inspected. An empty list ends the run, because a
      // query that matches nothing would give a fast but meaningless figure.
      times.push_back(ms_since(start));
      if (answer["records"].empty()) die(std::string(what) + " listed nothing");
    }
    report(what, times);
  }
  return 0;
}

}  // namespace warehouse_bench

MIREL_BENCH(warehouse,
            "[vouchers] [rounds]: write_stock_movement of a 100-line voucher in box units against hand-written "
            "statements doing the same work, and the voucher list's first page and text search over 50,000.",
            warehouse_bench::run)
