// Import orders on a shop of many orders and products, on one connection
// opened as the server opens its store (open_encrypted: memory security on):
// the list's first page with its counts and money totals, a later page and a
// text search over the orders of 50 suppliers; and the create of a 100-line
// order on a large catalogue against hand-written prepared inserts of the
// same rows (main rows, list side rows and leaves) in the same run. Prints
// the time of each step, the ratio create / hand-written and the query
// plans of the list.
//
//   import_order_bench [orders=20000] [products=20000] [rounds=7]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/import_order_create.hpp"
#include "modules/import_export/import_order_list.hpp"
#include "modules/import_export/import_order_list_query.hpp"
#include "modules/import_export/order_code.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "schema/model.hpp"
#include "store/schema_sync.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_records.hpp"
#include "list_rows.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace import_order_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Builds one shop in a temporary encrypted database and times two things on it: five forms of the
// import order list, and the create of an order. The create and its hand-written copy run in the
// same round, because the copy is made from the order the create has just given back. A second
// loop then times parts of that work alone, so their medians can be set beside the whole. The
// plans come last, from SQL text repeated here rather than taken from the list. Steps collect
// their times in vectors that report sums up.
constexpr int kSuppliers = 50;
constexpr int kLines = 100;

// The bench measures the import order code itself; the listeners belong to
// other modules and are left out.
const EventListener kNoListeners[] = {
    {"import_export", [](DbConn&, const Session&, std::string_view, const Json&) -> Status { return {}; }}};

// Wraps around, so an order number or a round can be passed as it is: 57 gives supplier-7, one of
// the 50 that build_shop stores. product_id does not wrap, and its callers keep the number in
// range themselves.
std::string supplier_id(int i) { return "supplier-" + std::to_string(i % kSuppliers); }
std::string product_id(int i) { return "product-" + std::to_string(i); }

// Writes the whole shop in one transaction, so the rows share a single commit at the end instead
// of paying for one each. The suppliers go in with the ids that supplier_id later gives to the
// orders, the create bodies and the supplier reads.
void build_shop(DbConn& conn, const Session& session, int products, int orders) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", session.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}), "shop");
  for (int i = 0; i < kSuppliers; ++i) {
    check(insert_row(conn, "Contacts",
                     {{"contactId", supplier_id(i)},
                      {"shopId", session.shopId},
                      {"fullName", "Nhà cung cấp " + std::to_string(i)},
                      {"phone", "09000000" + std::to_string(10 + i)},
                      {"active", true},
                      {"extraPhones", {"0281234567"}}}),
          "supplier");
  }
  for (int i = 0; i < products; ++i) {
    Json row = plain_product_row(session.shopId, product_id(i), i, "c-" + std::to_string(i), 1000, 50);
    row["images"] = {"a.jpg"};
    row["categories"] = {"cat-" + std::to_string(i % 20)};
    check(insert_row(conn, "Products", row), "product");
  }
  const std::int64_t start = 1704067200000;  // 2024-01-01
  // Orders lie 1,500,000 ms (25 minutes) apart, so 20,000 of them span about 347 days. The cast to
  // 64 bits comes before the multiplication, since 20,000 times 1,500,000 is too large for a
  // 32-bit int. The three products come from different cycles: order 1234 takes product-234,
  // product-534 and product-334, while orders below 500 name one product three times.
  for (int i = 0; i < orders; ++i) {
    Json order = import_list_row(session, i, *format_time_millis(start + std::int64_t(i) * 1500000), supplier_id(i),
                                 "0900000" + std::to_string(10 + i % kSuppliers),
                                 "Nhà cung cấp " + std::to_string(i % kSuppliers),
                                 {product_id(i % 500), product_id(i % 700), product_id(i % 900)});
    check(insert_row(conn, "ImportOrders", order), "order");
  }
  check(tx.commit(), "commit shop");
}

// A create body of kLines lines whose amounts add up.
Json create_body(int round) {
  Json lines = Json::array();
  // With quantities running 1, 2, 3, 4 and prices rising by 10, the 100 lines add up to 375,000.
  // The amounts are whole numbers, so the sum in doubles is exact and equals the sum of the line
  // amounts.
  double total = 0;
  for (int i = 0; i < kLines; ++i) {
    const double quantity = 1 + (i % 4);
    const double price = 1000 + 10 * i;
    total += quantity * price;
    // Steps of 7 keep the products of one order distinct, since 99 * 7 = 693 stays well below
    // 20,000. Round 2 runs from product-200 to product-893, so each round also starts at another
    // place in the catalogue.
    lines.push_back({{"productId", product_id((round * kLines + i * 7) % 20000)},
                     {"quantity", quantity},
                     {"priceCost", price},
                     {"productAmount", quantity * price},
                     {"netAmount", quantity * price},
                     {"priceAfter", nullptr}});
  }
  // The payment of 50,000 is less than the 375,000 owed, so the order is a partly paid one. The
  // time is fixed, which leaves the supplier and the products as what changes between rounds.
  return {{"contactId", supplier_id(round)},
          {"discountType", "%"},
          {"discountValue", 0},
          {"productAmount", total},
          {"netAmount", total},
          {"moneyPay", 50000},
          {"moneyDiscount", 0},
          {"typeOfMoneyId", "cash"},
          {"time", "2025-01-01T08:00:00.000Z"},
          {"fee", 0},
          {"note", "Nhập hàng tuần"},
          {"ImportLines", lines}};
}

// Takes the times by value, so sorting them leaves the caller's vector in round order. There must
// be at least one time. With 7 rounds the median is the fourth smallest; with an even count it is
// the upper of the two middle ones.
void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-52s median %8.2f ms  min %8.2f ms  max %8.2f ms  (n=%zu)\n", what, times[times.size() / 2],
              times.front(), times.back(), times.size());
}

void print_plan(DbConn& conn, const char* what, const std::string& sql, const std::vector<SqlValue>& params) {
  // EXPLAIN QUERY PLAN makes SQLite describe the statement without running it, so this reads no
  // orders and adds nothing to a measured time. Column 3 of each row it gives is the readable
  // detail.
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  std::printf("  %s:\n", what);
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

// Sends the parameters through the list's own query reader, so an empty list of them measures the
// defaults that reader fills in, and numbers such as the page are given as text.
ImportOrderListQuery list_query(std::vector<std::pair<std::string, std::string>> params) {
  QueryParams query;
  for (auto& [k, v] : params) query.first.emplace(k, v);
  return read_import_order_list_query(query);
}

}  // namespace

int run(int argc, char** argv) {
  program_name() = "import_order_bench";
  const int orders = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int products = argc > 2 ? std::atoi(argv[2]) : 20000;
  // Must be at least 1: the medians below index into the collected times. atoi gives 0 for text
  // that is not a number.
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  // The process id in the name keeps two runs at the same time out of each other's database.
  const auto dir = std::filesystem::temp_directory_path() / ("import-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const std::string key = random_hex_key();
    DbConn conn = check(open_encrypted(dir / "bench.db", key), "open");
    check(sync_schema(conn, key), "schema");
    const Session session{"bench-shop", "bench-owner"};
    auto start = Clock::now();
    build_shop(conn, session, products, orders);
    std::printf("%d orders of %d suppliers, %d products: built in %.0f ms\n", orders, kSuppliers, products,
                ms_since(start));

    // Each case has to list something on the shop that was built, or the run stops below. Page 200
    // is the demanding one: at 20 orders a page it starts after 3,980 matching orders, so a much
    // smaller order count ends the run there.
    const std::pair<const char*, ImportOrderListQuery> lists[] = {
        {"list: first page of received orders, with counts", list_query({})},
        {"list: first page of every status, with counts", list_query({{"status", "0"}})},
        {"list: page 200 of received orders", list_query({{"page", "200"}})},
        {"list: text search, first page, with counts", list_query({{"status", "0"}, {"textSearch", "cung cap 17"}})},
        {"list: one supplier, first page, with counts",
         list_query({{"filter", R"({"supplierIds": ["supplier-7"], "setLabel": false})"}})},
    };
    for (const auto& [what, query] : lists) {
      std::vector<double> times;
      std::size_t rows = 0;
      for (int r = 0; r < rounds; ++r) {
        auto begin = Clock::now();
        // The clock stops right after the answer is back; counting its records falls outside the
        // measured time.
        Json answer = check(serve_import_order_list(conn, session, query), "list");
        times.push_back(ms_since(begin));
        rows = answer["records"].size();
      }
      report(what, times);
      // An empty page would be quick to serve and would give a time that says nothing about the
      // list.
      if (rows == 0) die(std::string(what) + " listed nothing");
    }

    // Create: the route's work on a 100-line order, then the same rows
    // written again by hand under new keys.
    HandRecords hand_orders(conn, "ImportOrders"), hand_lines(conn, "ImportLines"), hand_pays(conn, "OrderPays");
    std::vector<double> created, by_hand;
    for (int r = 0; r < rounds; ++r) {
      Json raw = create_body(r);
      // The body is built and checked before the clock starts, so the time below covers
      // create_import_order alone. Its order is kept outside the lambda because the hand-written
      // copy needs it.
      Json body = check(check_import_order_body(raw), "check body");
      Json order;
      created.push_back(timed(
          conn, [&] { order = check(create_import_order(conn, session, body, kNoListeners), "create")["order"]; }));
      const std::string id = order["orderId"];
      // The payments are read back from their table, outside both measured steps, so that the copy
      // writes what the create really stored.
      auto pays =
          check(select_rows(conn, "OrderPays", StoreQuery{.filters = {StoreFilter::Eq("orderId", id)}}), "pays");
      by_hand.push_back(timed(conn, [&] {
        // New keys keep the copy from clashing with the rows just created: round 3 writes hand-3,
        // hand-3-line-0 to hand-3-line-99 and hand-3-pay. The payment key carries no number, so it
        // relies on an order having at most one payment row.
        const std::string copy = "hand-" + std::to_string(r);
        for (std::size_t i = 0; i < order["ImportLines"].size(); ++i)
          hand_lines.insert(order["ImportLines"][i], copy + "-line-" + std::to_string(i));
        for (const Json& pay : pays) hand_pays.insert(pay, copy + "-pay");
        hand_orders.insert(order, copy);
      }));
    }
    // Where the create's time goes: its reads and its code, each on its
    // own; and its 100 line rows alone, through the record store and by hand.
    std::vector<double> shop_reads, product_reads, codes, store_lines, hand_only_lines;
    for (int r = 0; r < rounds; ++r) {
      // The product ids are worked out before the clock starts, so the time of
      // load_line_products_map is that of the lookup alone.
      const std::vector<std::string> ids = line_product_ids_in_order(create_body(r)["ImportLines"]);
      shop_reads.push_back(timed(conn, [&] {
        check(find_shop_or_not_auth(conn, session.shopId), "shop");
        check(find_active_contact_of_shop(conn, supplier_id(r), session.shopId), "supplier");
      }));
      product_reads.push_back(timed(conn, [&] { check(load_line_products_map(conn, session.shopId, ids), "map"); }));
      codes.push_back(timed(conn, [&] { check(next_import_order_code(conn, session.shopId), "code"); }));
      // These rows belong to order ids such as lines-2, for which no ImportOrders row is written.
      // They are built before either pass is timed, and both passes write the same contents, so
      // the gap between the two times is the cost of going through insert_row.
      Json lines = Json::array();
      Json raw = create_body(r);
      for (const Json& line : raw["ImportLines"]) {
        lines.push_back({{"orderId", "lines-" + std::to_string(r)},
                         {"shopId", session.shopId},
                         {"productId", line["productId"]},
                         {"quantity", line["quantity"]},
                         {"priceCost", line["priceCost"]},
                         {"netAmount", line["netAmount"]},
                         {"productAmount", line["productAmount"]},
                         {"status", 2},
                         {"listPriceAfter", Json::array()}});
      }
      store_lines.push_back(timed(conn, [&] {
        for (const Json& line : lines) check(insert_row(conn, "ImportLines", line), "line");
      }));
      hand_only_lines.push_back(timed(conn, [&] {
        for (std::size_t i = 0; i < lines.size(); ++i)
          hand_lines.insert(lines[i], "hand-lines-" + std::to_string(r) + "-" + std::to_string(i));
      }));
    }
    report("  of which: shop and supplier rows", shop_reads);
    report("  of which: the lines' 100 products", product_reads);
    report("  of which: the next code", codes);
    report("100 line rows through insert_row", store_lines);
    report("the same 100 line rows by hand", hand_only_lines);
    report("create a 100-line order (checks and writes)", created);
    report("hand-written inserts of the same rows", by_hand);
    // Sorted copies, because report sorted its own and left these in round order. The ratio is
    // taken between the two medians, not round by round: 12 ms against 8 ms prints 1.50.
    std::vector<double> c = created, h = by_hand;
    std::sort(c.begin(), c.end());
    std::sort(h.begin(), h.end());
    std::printf("create / hand-written (medians): %.2f\n", c[c.size() / 2] / h[h.size() / 2]);

    std::printf("query plans:\n");
    const ImportOrderListQuery first = list_query({});
    const Model& model = lookup_model("ImportOrders");
    // The conditions come from the list's own filter builder, so the plans follow its filters. The
    // columns, order and limit are typed here and must be kept in step with the list by hand. The
    // last argument is true for the page and false for the totals, which group by status.
    WhereClause where = build_where_clause(model, build_import_order_list_filters(session.shopId, first, true));
    print_plan(conn, "first page",
               "SELECT \"orderId\" FROM \"ImportOrders\"" + where.sql +
                   " ORDER BY \"time\" DESC NULLS FIRST, \"createdAt\" DESC NULLS FIRST LIMIT 20",
               where.params);
    where = build_where_clause(model, build_import_order_list_filters(session.shopId, first, false));
    print_plan(conn, "totals of every status",
               "SELECT \"status\", COUNT(*), SUM(\"netAmount\") FROM \"ImportOrders\"" + where.sql +
                   " GROUP BY \"status\" ORDER BY \"status\"",
               where.params);
    where = build_where_clause(
        model, {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("warehouseCode", std::string("NH20001"))});
    // The statement is explained and not run, so no order needs to carry this code.
    print_plan(conn, "code in use", "SELECT COUNT(*) FROM \"ImportOrders\"" + where.sql, where.params);
  }
  // The block above has ended, so the connection and its writers are gone before their folder is
  // removed. The error code form does not throw, so a folder that cannot be removed does not fail
  // a finished run.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace import_order_bench

// Both the function and the other benches' entry points are called run; the namespace keeps them
// apart.
MIREL_BENCH(import_order,
            "[orders] [products] [rounds]: the import order list over 20,000 orders and the create of a 100-line "
            "order against hand-written inserts of the same rows.",
            import_order_bench::run)
