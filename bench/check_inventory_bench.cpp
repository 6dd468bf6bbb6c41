// Stock checks and import receipts on a large shop, on one connection opened
// as the server opens its store (memory security on unless
// --no-memory-security, labelled), each against hand-written prepared
// statements that write or read the same rows in the same run:
//   complete: a 100-line stock check completed at once (create, status 1)
//             with every listener as it stands: the check row with its
//             lines, the counted stock of 100 products, the goods-in and
//             goods-out vouchers of kind 81 and their lines;
//   receive:  a 100-line import order taken from ordered to received (2->1)
//             with every listener: the order's status, the products' stock
//             and cost, the goods-in voucher and its lines;
//   list:     GET /checkInventory/list, first page with its counts, over
//             `checks` checks of 5 lines.
// Each write runs in a transaction that commits (the commit counted), on
// products no earlier round touched. Prints the medians, the ratios and the
// query plans of the list.
//
//   check_inventory_bench [products=20000] [checks=10000] [rounds=7] [--no-memory-security]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/import_export/import_order_create.hpp"
#include "modules/import_export/import_status_route.hpp"
#include "modules/warehouse/check_inventory_create.hpp"
#include "modules/warehouse/check_inventory_list.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace check_inventory_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Lines per timed check and per timed import order, and also the stride between rounds in
// checked_product and receipt_product: raising it widens the range of products a run needs.
constexpr int kLines = 100;
constexpr int kCheckLines = 5;
// Stock that build_shop gives each product. check_body counts around it and HandWrites compares
// with it to tell found from missing, so both must use this one value.
constexpr double kStock = 50;
constexpr double kCost = 1000;
const Session kSession{"bench-shop", "bench-owner"};
const std::string kSupplier = "supplier-1";

// One number yields both ids: check lines name a product by productId, while the hand-written
// stock updates find it by classifyId.
std::string product_id(int i) { return "product-" + std::to_string(i); }
std::string classify_id(int i) { return "classify-" + std::to_string(i); }
// The products of round r: the checks' from 0, the receipts' from 10,000.
int checked_product(int round, int line) { return round * kLines + line; }
int receipt_product(int round, int line) { return 10000 + round * kLines + line; }

// One transaction covers the whole shop, so the rows are committed once; a failed insert ends the
// program through check before that commit.
void build_shop(DbConn& conn, int products, int checks) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", kSession.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}), "shop");
  check(insert_row(conn, "Contacts",
                   {{"contactId", kSupplier},
                    {"shopId", kSession.shopId},
                    {"fullName", "Nhà cung cấp"},
                    {"phone", "0900000001"},
                    {"active", true},
                    {"isSupplier", true}}),
        "supplier");
  for (int i = 0; i < products; ++i) {
    // Each product has a classifyId of its own, so an update matching shopId and classifyId
    // changes one row.
    check(insert_row_only(conn, "Products",
                          {{"productId", product_id(i)},
                           {"shopId", kSession.shopId},
                           {"groupId", "g-" + std::to_string(i)},
                           {"classifyId", classify_id(i)},
                           {"productName", "Sản phẩm " + std::to_string(i)},
                           {"unit", "Cái"},
                           {"unitBase", "Cái"},
                           {"ratioToBaseUnit", 1},
                           {"unitId", 0},
                           {"orderInGroup", 1},
                           {"active", true},
                           {"enableInventory", true},
                           {"priceCost", kCost},
                           {"noInventory", kStock},
                           {"type", 1},
                           {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}},
                           {"classifies", {{{"id", 0}}}},
                           {"images", {"a.jpg"}}}),
          "product");
  }
  const std::int64_t start = 1704067200000;  // 2024-01-01
  for (int i = 0; i < checks; ++i) {
    // Checks lie 600,000 ms, ten minutes, apart, so their times are distinct and rise with i:
    // check 144 falls exactly one day after check 0.
    const std::string time = *format_time_millis(start + std::int64_t(i) * 600000);
    // Of ten checks in a row, eight get status 1, one gets 2 and one gets 3. With 10,000 checks
    // that is 8,000, 1,000 and 1,000, which gives the counts per status three groups.
    const int status = i % 10 < 8 ? 1 : i % 10 == 8 ? 2 : 3;
    Json lines = Json::array(), ids = Json::array();
    for (int l = 0; l < kCheckLines; ++l) {
      // Check 1 takes products 7, 138, 269, 400 and 531. The line offsets reach 524 at most, less
      // than the smallest catalogue, so the five products of a check differ.
      const std::string id = product_id((i * 7 + l * 131) % products);
      // Quantities run from 48 to 52 against a stock of 50: two lines short, one equal, two over.
      lines.push_back({{"productId", id}, {"quantity", 48 + l}, {"appInventory", kStock}});
      ids.push_back(id);
    }
    const std::string code = "KK" + std::to_string(i + 1);
    check(insert_row_only(conn, "CheckInventories",
                          {{"shopId", kSession.shopId},
                           {"employeeId", kSession.ownerId},
                           {"noProduct", kCheckLines},
                           {"checkCode", code},
                           {"time", time},
                           {"note", "Kiểm kệ " + std::to_string(i % 40)},
                           {"textSearch", normalize_search_text({code, "Kiểm kệ " + std::to_string(i % 40)})},
                           {"status", status},
                           {"changeStatusTime", time},
                           {"trackingTime", {{"1", time}, {"2", time}}},
                           {"metaInfo", {{"metaProducts", {{{"quantity", 48.0}, {"text", "Sản phẩm"}}}}}},
                           {"lines", lines},
                           {"productIds", ids}}),
          "check");
  }
  check(tx.commit(), "commit shop");
}

// Counted quantities cycle through 49, 50 and 51, so the 100 lines hold 34 short, 33 unchanged and
// 33 over. The body depends on the round alone, so the route and the hand-written side get the
// same one.
Json check_body(int round) {
  Json lines = Json::array();
  for (int i = 0; i < kLines; ++i) {
    // In, out and unchanged lines in turn.
    lines.push_back({{"productId", product_id(checked_product(round, i))},
                     {"quantity", kStock + (i % 3) - 1},
                     {"appInventory", kStock}});
  }
  return {{"status", 1}, {"lines", lines}, {"note", "Kiểm kho cuối tháng"}};
}

Json import_body(int round) {
  Json lines = Json::array();
  double total = 0;
  for (int i = 0; i < kLines; ++i) {
    const double quantity = 1 + i % 4, price = 1200 + 10 * i;
    total += quantity * price;
    lines.push_back({{"productId", product_id(receipt_product(round, i))},
                     {"quantity", quantity},
                     {"priceCost", price},
                     {"productAmount", quantity * price},
                     {"netAmount", quantity * price}});
  }
  return {{"contactId", kSupplier},
          {"discountType", "%"},
          {"discountValue", 0},
          {"productAmount", total},
          {"netAmount", total},
          {"moneyPay", 0},
          {"moneyDiscount", 0},
          {"typeOfMoneyId", "cash"},
          {"fee", 0},
          {"time", "2025-01-01T08:00:00.000Z"},
          {"ImportLines", lines}};
}

// The SQL doubles as the failure label, so a statement that does not compile is named in full in
// the message.
Stmt prepare(DbConn& conn, const std::string& sql) { return check(conn.prepare_uncached(sql), sql.c_str()); }
// For writes that return no rows: one step carries out the whole statement, and the reset readies
// it for new values. sqlite3_reset keeps the old bindings, so callers must bind again whatever
// changes.
void run(Stmt& st) {
  check(st.step(), "hand statement");
  sqlite3_reset(st.raw());
}

// The rows the two writes leave, written by statements prepared once.
struct HandWrites {
  // Parameter numbers follow the question marks, not the columns: literals such as the status in
  // check_row or ratioToBaseUnit in voucher_line take no number. The columns written as -1,
  // trackingTime_n and metaInfo_n, are those whose contents complete() stores as Attrs leaves. The
  // tables must exist by now, as preparing compiles against them.
  explicit HandWrites(DbConn& conn)
      : check_row(prepare(conn,
                          "INSERT INTO \"CheckInventories\" (\"checkId\",\"shopId\",\"employeeId\",\"noProduct\","
                          "\"checkCode\",\"time\",\"note\",\"textSearch\",\"status\",\"changeStatusTime\","
                          "\"trackingTime_n\",\"noteImages_n\",\"metaInfo_n\",\"lines_n\",\"productIds_n\","
                          "\"createdAt\",\"updatedAt\") VALUES (?,?,?,?,?,?,?,?,1,?,-1,0,-1,?,?,?,?)")),
        check_line(prepare(conn,
                           "INSERT INTO \"CheckInventories_lines\" (\"_id\",\"_pos\",\"appInventory\",\"productId\","
                           "\"quantity\") VALUES (?,?,?,?,?)")),
        check_product(prepare(conn,
                              "INSERT INTO \"CheckInventories_productIds\" (\"_id\",\"_pos\",\"value\") "
                              "VALUES (?,?,?)")),
        leaf(prepare(conn,
                     "INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") "
                     "VALUES (?,?,?,?,?,?)")),
        code(prepare(conn, "SELECT COUNT(*) FROM \"WareHouses\" WHERE \"shopId\" = ? AND \"type\" = ?")),
        voucher(prepare(conn,
                        "INSERT INTO \"WareHouses\" (\"warehouseId\",\"shopId\",\"employeeId\",\"noProduct\","
                        "\"noQuantity\",\"netAmount\",\"warehouseCode\",\"time\",\"note\",\"type\",\"action\","
                        "\"textSearch\",\"referFromId\",\"referFromName\",\"createdAt\",\"updatedAt\") "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
        voucher_line(prepare(conn,
                             "INSERT INTO \"WareHouseLines\" (\"lineId\",\"warehouseId\",\"shopId\",\"employeeId\","
                             "\"productId\",\"quantity\",\"priceCost\",\"averagePriceCost\",\"netAmount\","
                             "\"noInventory\",\"time\",\"type\",\"action\",\"classifyId\",\"ratioToBaseUnit\","
                             "\"createdAt\",\"updatedAt\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?)")),
        stock(prepare(conn,
                      "UPDATE \"Products\" SET \"noInventory\" = ?, \"updatedAt\" = ? "
                      "WHERE \"shopId\" = ? AND \"classifyId\" = ?")),
        stock_cost(prepare(conn,
                           "UPDATE \"Products\" SET \"noInventory\" = ?, \"priceCost\" = ?, \"updatedAt\" = ? "
                           "WHERE \"shopId\" = ? AND \"classifyId\" = ?")),
        order(prepare(conn,
                      "UPDATE \"ImportOrders\" SET \"status\" = 1, \"changeStatusTime\" = ?, \"updatedAt\" = ? "
                      "WHERE \"orderId\" = ?")) {}

  // Writes one leaf value, placed by table, row id, column and path. The callers here pair kind 2
  // with a number and kind 3 with text.
  void add_leaf(const char* table, const std::string& id, const char* column, const std::string& path, int kind,
                const SqlValue& value) {
    leaf.bind(1, std::string(table)).bind(2, id).bind(3, std::string(column)).bind(4, path).bind(5, std::int64_t(kind));
    leaf.bind(6, value);
    run(leaf);
  }

  // One voucher of `products` (ids), each moved by `moved`, with `after` in stock.
  void write_voucher(const std::string& ref, std::int64_t type, std::int64_t action, const std::vector<int>& products,
                     double moved, double after, const std::string& now) {
    // The next code is the count of the shop's vouchers of this type plus one: with four of type 1
    // present, the new one is NK5. The count runs in the caller's transaction, so it includes
    // vouchers written earlier in it.
    code.bind(1, kSession.shopId).bind(2, type);
    check(code.step(), "code");
    const std::string voucher_code = (type == 1 ? "NK" : "XK") + std::to_string(code.int64(0) + 1);
    // The count has to be read before this line, since a reset statement has no current row.
    sqlite3_reset(code.raw());
    // Made before the loop because the lines, inserted ahead of their voucher, already carry its
    // id.
    const std::string id = generate_uuid();
    for (int p : products) {
      voucher_line.bind(1, generate_uuid()).bind(2, id).bind(3, kSession.shopId).bind(4, kSession.ownerId);
      // The cost is bound twice, as priceCost and averagePriceCost. The quantity is positive for
      // goods in and goods out alike; the type tells the direction.
      voucher_line.bind(5, product_id(p)).bind(6, moved).bind(7, kCost).bind(8, kCost).bind(9, moved * kCost);
      voucher_line.bind(10, after).bind(11, now).bind(12, type).bind(13, action).bind(14, classify_id(p));
      voucher_line.bind(15, now).bind(16, now);
      run(voucher_line);
    }
    const std::string note = "Kiểm kho KK";
    voucher.bind(1, id).bind(2, kSession.shopId).bind(3, kSession.ownerId).bind(4, std::int64_t(products.size()));
    // 33 lines moved by 1 at a cost of 1,000 give totals of 33 and 33,000. An empty list would
    // still insert a voucher, with zero totals; the callers here pass lists that have entries.
    voucher.bind(5, moved * products.size()).bind(6, moved * kCost * products.size()).bind(7, voucher_code);
    voucher.bind(8, now).bind(9, note).bind(10, type).bind(11, action);
    voucher.bind(12, normalize_search_text({voucher_code, note}))
        .bind(13, ref)
        .bind(14, std::string("Check_Inventory"));
    voucher.bind(15, now).bind(16, now);
    run(voucher);
  }

  // What completing the check of `body` writes.
  void complete(const Json& body, int round) {
    // The codes start at KK90000, clear of the KK1 to KK10000 that build_shop writes by default.
    const std::string now = format_now_iso(), id = generate_uuid(), code_text = "KK" + std::to_string(90000 + round);
    check_row.bind(1, id).bind(2, kSession.shopId).bind(3, kSession.ownerId).bind(4, std::int64_t(kLines));
    check_row.bind(5, code_text).bind(6, now).bind(7, body["note"].get<std::string>());
    check_row.bind(8, normalize_search_text({code_text, body["note"].get<std::string>()})).bind(9, now);
    // Parameters 10 and 11 are lines_n and productIds_n, the numbers of side rows the loop below
    // inserts, so they must equal its number of passes.
    check_row.bind(10, std::int64_t(kLines)).bind(11, std::int64_t(kLines)).bind(12, now).bind(13, now);
    run(check_row);
    // Product numbers rather than ids, because write_voucher derives both the productId and the
    // classifyId from them.
    std::vector<int> found, missing;
    for (int i = 0; i < kLines; ++i) {
      const Json& line = body["lines"][i];
      const std::string pid = line["productId"];
      check_line.bind(1, id).bind(2, std::int64_t(i)).bind(3, kStock).bind(4, pid);
      check_line.bind(5, line["quantity"].get<double>());
      run(check_line);
      check_product.bind(1, id).bind(2, std::int64_t(i)).bind(3, pid);
      run(check_product);
      // Stock is set to the counted figure, not moved by a difference, so it does not matter that
      // the route has already written these products in the same round.
      stock.bind(1, line["quantity"].get<double>()).bind(2, now).bind(3, kSession.shopId);
      stock.bind(4, classify_id(checked_product(round, i)));
      run(stock);
      const double counted = line["quantity"].get<double>();
      // A count of 51 goes to found and 49 to missing; 50 joins neither list, so it gets no
      // voucher line although its stock row is still rewritten. Doubles hold these whole numbers
      // exactly, so comparing them directly works.
      if (counted > kStock) found.push_back(checked_product(round, i));
      if (counted < kStock) missing.push_back(checked_product(round, i));
    }
    add_leaf("CheckInventories", id, "trackingTime", ".1", 3, now);
    add_leaf("CheckInventories", id, "trackingTime", ".2", 3, now);
    // Six entries of two leaves, from .metaProducts[0].quantity to .metaProducts[5].text, make 12
    // rows; with the two times above, a check gets 14 Attrs rows.
    for (int e = 0; e < 6; ++e) {
      const std::string at = ".metaProducts[" + std::to_string(e) + "]";
      add_leaf("CheckInventories", id, "metaInfo", at + ".quantity", 2, kStock);
      add_leaf("CheckInventories", id, "metaInfo", at + ".text", 3, std::string("Sản phẩm"));
    }
    // The surplus goes in as type 1, 33 lines leaving 51 in stock; the shortage goes out as type
    // 0, 34 lines leaving 49.
    write_voucher(id, 1, 81, found, 1, kStock + 1, now);
    write_voucher(id, 0, 81, missing, 1, kStock - 1, now);
  }

  // What receiving the order writes: its status, the stock and cost of its
  // products, and the goods-in voucher.
  void receive(const std::string& order_id, int round) {
    const std::string now = format_now_iso();
    // In run the route has already received this order, so the status is set to the value it has;
    // the row is still found and rewritten with new times.
    order.bind(1, now).bind(2, now).bind(3, order_id);
    run(order);
    add_leaf("ImportOrders", order_id, "trackingTime", ".1", 3, now);
    std::vector<int> products;
    for (int i = 0; i < kLines; ++i) {
      const int p = receipt_product(round, i);
      stock_cost.bind(1, kStock + 1 + i % 4).bind(2, kCost + i).bind(3, now).bind(4, kSession.shopId);
      stock_cost.bind(5, classify_id(p));
      run(stock_cost);
      products.push_back(p);
    }
    // Voucher lines take a flat 2 moved and 52 left, for totals of 200 and 200,000. The rows
    // written, 100 lines and one voucher, do not depend on these figures.
    write_voucher(order_id, 1, 1, products, 2, kStock + 2, now);
  }

  Stmt check_row, check_line, check_product, leaf, code, voucher, voucher_line, stock, stock_cost, order;
};

// The list's first page by hand: the page's rows, their side rows and
// leaves, and the counts per status.
struct HandList {
  // checkId must stay the first column of page, because first_page reads it as column 0. The
  // statements lines, ids and leaves take the check's id as their single parameter, which lets one
  // loop bind and drain all three.
  explicit HandList(DbConn& conn)
      : page(prepare(conn,
                     "SELECT \"checkId\",\"shopId\",\"employeeId\",\"noProduct\",\"checkCode\",\"time\",\"note\","
                     "\"textSearch\",\"status\",\"changeStatusTime\",\"lines_n\",\"productIds_n\",\"createdAt\","
                     "\"updatedAt\" FROM \"CheckInventories\" WHERE \"shopId\" = ? AND \"status\" = 1 "
                     "ORDER BY \"time\" DESC, \"createdAt\" DESC LIMIT 20")),
        lines(prepare(conn,
                      "SELECT \"_pos\",\"appInventory\",\"productId\",\"quantity\" FROM "
                      "\"CheckInventories_lines\" WHERE \"_id\" = ? ORDER BY \"_pos\"")),
        ids(prepare(conn,
                    "SELECT \"_pos\",\"value\" FROM \"CheckInventories_productIds\" WHERE \"_id\" = ? "
                    "ORDER BY \"_pos\"")),
        leaves(prepare(conn,
                       "SELECT \"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE \"tbl\" = "
                       "'CheckInventories' AND \"id\" = ?")),
        counts(prepare(conn,
                       "SELECT \"status\", COUNT(*), SUM(\"noProduct\") FROM \"CheckInventories\" "
                       "WHERE \"shopId\" = ? GROUP BY \"status\"")) {}

  // Asking for a column's byte length makes SQLite produce the value, turning numbers into text; a
  // NULL adds 0.
  std::size_t drain(Stmt& st) {
    std::size_t n = 0;
    while (check(st.step(), "read")) {
      for (int c = 0; c < sqlite3_column_count(st.raw()); ++c) n += sqlite3_column_bytes(st.raw(), c);
    }
    sqlite3_reset(st.raw());
    return n;
  }
  // Gathers the keys and resets page before reading the side rows. A full page of 20 costs 62
  // statement runs: the page, three per check, and the counts.
  std::size_t first_page() {
    std::vector<std::string> keys;
    page.bind(1, kSession.shopId);
    while (check(page.step(), "page")) keys.push_back(page.text(0));
    sqlite3_reset(page.raw());
    std::size_t bytes = 0;
    for (const std::string& key : keys) {
      for (Stmt* st : {&lines, &ids, &leaves}) {
        st->bind(1, key);
        bytes += drain(*st);
      }
    }
    counts.bind(1, kSession.shopId);
    // The sum covers the side rows and the counts, not the page's own columns; run uses it to tell
    // that something was read.
    return bytes + drain(counts);
  }

  Stmt page, lines, ids, leaves, counts;
};

// EXPLAIN QUERY PLAN returns the plan without running the query. The readable text of a step is
// its fourth column, hence text(3).
void print_plan(DbConn& conn, const char* what, const std::string& sql, const std::vector<SqlValue>& params) {
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  std::printf("  %s:\n", what);
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

// A ratio above 1 means the route is slower: 12 ms against 8 ms prints 1.50.
void line(const char* what, const std::vector<double>& route, const std::vector<double>& hand) {
  const double a = median_of(route), b = median_of(hand);
  std::printf("%-56s route %8.2f ms  hand %8.2f ms  ratio %5.2f\n", what, a, b, a / b);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  // A smaller request is raised to 20,000, because the receipts of the last permitted round reach
  // product 18999.
  const int products = std::max(args.number(0, 20000), 20000);
  const int checks = args.number(1, 10000);
  // Round 89, the last one the cap allows, checks products 8900 to 8999, still below the receipts'
  // first product at 10000.
  const int rounds = std::min(args.number(2, 7), 90);
  BenchDir dir("check-inventory-bench");
  const std::string key = random_hex_key();
  // Locals are destroyed in reverse order: the hand-written statements declared further down go
  // first, then this connection, then the folder holding its file.
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  // Must come before build_shop and the hand-written statements, which need the tables.
  check(sync_schema(conn, key), "schema");
  std::printf("%s\n", args.settings_label());
  const double built = seconds_of([&] { build_shop(conn, products, checks); });
  std::printf("%d products, %d checks of %d lines: built in %.1f s\n", products, checks, kCheckLines, built);

  HandWrites hand(conn);
  HandList hand_list(conn);
  std::vector<double> complete, complete_hand, receive, receive_hand, list, list_hand;
  for (int r = 0; r < rounds; ++r) {
    Json raw = check_body(r);
    // The body is read before the clock starts, so the route's figure covers the create call with
    // its transaction, not the parsing.
    const CheckInventoryBody body = check(read_check_inventory_body(raw), "check body");
    // Both sides write the same 100 products, each in its own committed transaction, the route
    // first. Each leaves its check behind, so the list timed below runs over two more checks per
    // round.
    complete.push_back(timed(conn, [&] { check(create_check_inventory(conn, kSession, body), "complete"); }));
    complete_hand.push_back(timed(conn, [&] { hand.complete(check_body(r), r); }));

    Json import_raw = import_body(r);
    Json import_checked = check(check_import_order_body(import_raw), "import body");
    std::string order_id;
    // timed serves here for its transaction; its result is dropped, so creating the order enters
    // no figure. The order is committed before the receipt's clock starts.
    timed(conn,
          [&] { order_id = check(create_import_order(conn, kSession, import_checked), "import")["order"]["orderId"]; });
    ImportStatusBody status;
    status.order_id = order_id;
    status.status = 1;
    receive.push_back(timed(conn, [&] { check(update_import_order_status(conn, kSession, status), "receive"); }));
    receive_hand.push_back(timed(conn, [&] { hand.receive(order_id, r); }));

    QueryParams none;
    // With an empty query the reader's defaults decide what is listed.
    const CheckListQuery query = check(read_check_list_query(none), "list query");
    // The list is timed directly rather than through timed, so no begin or commit is counted.
    const auto start = Clock::now();
    const Json answer = check(list_check_inventories(conn, kSession, query), "list");
    list.push_back(ms_since(start));
    // The hand-written page is limited to 20 rows, so an answer of another size would compare
    // unequal work. With checks=0 the first round stops here, as just two checks exist by then.
    if (answer["records"].size() != 20) die("the list's first page is not full");
    const auto hand_start = Clock::now();
    if (hand_list.first_page() == 0) die("the hand-written page read nothing");
    list_hand.push_back(ms_since(hand_start));
  }
  line("complete a 100-line stock check (all listeners)", complete, complete_hand);
  line("receive a 100-line import order 2->1 (all listeners)", receive, receive_hand);
  line("GET /checkInventory/list first page with counts", list, list_hand);

  std::printf("query plans:\n");
  // SQLite puts NULLs last under DESC by default, so NULLS FIRST makes this a different ordering
  // from that of HandList's page, and its plan may differ too.
  print_plan(conn, "first page",
             "SELECT \"checkId\" FROM \"CheckInventories\" WHERE \"shopId\" = ? AND \"status\" = ? "
             "ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST LIMIT 20",
             {kSession.shopId, std::int64_t(1)});
  print_plan(conn, "counts per status",
             "SELECT \"status\", COUNT(*), SUM(\"noProduct\") FROM \"CheckInventories\" WHERE \"shopId\" = ? "
             "GROUP BY \"status\"",
             {kSession.shopId});
  return 0;
}

}  // namespace check_inventory_bench

// The first argument is both turned into the entry's name and pasted into a constant's name, so it
// must be a plain identifier, without quotes or hyphens.
MIREL_BENCH(check_inventory,
            "[products] [checks] [rounds]: completing a 100-line stock check and receiving a 100-line import "
            "order on a catalogue of 20,000 with every listener, and the stock-check list's first page over "
            "10,000 checks, against hand-written statements writing and reading the same rows.",
            check_inventory_bench::run)
