// The product listener against hand-written prepared UPDATEs of the same
// rows, on one encrypted connection opened as the server opens its store
// (cipher_memory_security ON unless --no-memory-security, labelled).
//
// The catalogue: `products` Products rows in variants of 1 to 3 units
// (ratios 1, 6, 24), every variant keeping stock, and combos made from the
// base rows of the first variants (so that a cost change is carried on).
// Each round, in a transaction rolled back afterwards:
//   sale:    kCreateSellOrder (status 2) of a 100-line order, then
//            kChangeStatusSellOrder 2->4, 4->5 and 5->6 (counters of every
//            line, stock after-values on every unit row of each variant at
//            2->4 and 5->6);
//   receipt: kChangeStatusImportOrder 2->1 of a 100-line import whose
//            lines change the retail price, price list 3 and the wholesale
//            tiers, with a new base cost carried to the combos.
// The hand side writes the same values to the same rows and side rows with
// statements prepared once. Prints the median of each side, their ratio, and
// the query plan of the per-variant UPDATE the store ran (the process fails
// unless it uses the (shopId, classifyId) index).
//
//   product_listener_bench [products=20000] [rounds=7] [--no-memory-security]
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/product/listener.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace product_listener_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Fires product events at the listener and runs prepared statements that make the same changes,
// timing each over one committed catalogue. Payloads are built once from the stored rows; the
// hand-written sale reads its quantities and base stock from them, while the hand-written receipt
// repeats its figures as literals, so the two must be changed together. Rows are found by ids
// rebuilt from variant and unit numbers, which ties the catalogue, payloads and statements to the
// same id helpers. The catalogue has to be committed before payloads are made, and each timed run
// is rolled back so that the next starts from the same rows.
constexpr int kLines = 100;
constexpr int kCombos = 50;
constexpr double kRatios[] = {1, 6, 24};
const Session kSession{"bench-shop", "bench-owner"};

// Cycles 1, 2, 3 over the variants, so three variants in a row hold six unit rows. The result
// never exceeds 3, which keeps kRatios[u] in bounds wherever a loop runs up to it; a fourth unit
// needs a fourth ratio.
int units_of(int variant) { return 1 + variant % 3; }
// Unit 1 of variant 2 is "p2-1". Payloads and hand statements rebuild this id instead of looking
// it up, so its form must match what build_catalogue stored.
std::string row_id(int variant, int unit) { return "p" + std::to_string(variant) + "-" + std::to_string(unit); }
std::string classify_id(int variant) { return "c" + std::to_string(variant); }
// The sale's variants lie apart from the receipt's (0..99).
int sale_variant(int line) { return 200 + line * 37; }

// The id of a unit is its index in kRatios and also the unitId of its row. The first one, ratio 1,
// is the base unit.
Json units_list(int variant) {
  Json units = Json::array();
  for (int u = 0; u < units_of(variant); ++u)
    units.push_back({{"id", u}, {"label", "U" + std::to_string(u)}, {"ratio", kRatios[u]}});
  return units;
}

void build_catalogue(DbConn& conn, int products) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kSession.shopId}, {"shopName", "Bench"}}), "shop");
  int rows = 0;
  for (int v = 0; rows < products; ++v) {
    const Json units = units_list(v);
    // The row limit can cut the last variant short while its units list stays whole. With 20000
    // rows, variant 10000 lists two units but gets only its base row; the sale and the receipt use
    // far lower variants.
    for (int u = 0; u < units_of(v) && rows < products; ++u, ++rows)
      check(insert_row_only(conn, "Products",
                            {{"productId", row_id(v, u)},
                             {"shopId", kSession.shopId},
                             {"groupId", "g" + std::to_string(v)},
                             {"classifyId", classify_id(v)},
                             {"unitId", u},
                             {"ratioToBaseUnit", kRatios[u]},
                             {"productName", "Sản phẩm " + std::to_string(v)},
                             {"enableInventory", true},
                             {"noInventory", 240 / kRatios[u]},
                             {"priceCost", 1000 * kRatios[u]},
                             {"units", units},
                             {"categories", {"cat" + std::to_string(v % 20)}}},
                            InsertOptions{.new_key = true}),
            "product");
  }
  // Combo j takes 2 of the base row of variant j, so only receipt variants 0 to 49 have a cost
  // change to carry on. These 50 rows come on top of the requested product count.
  for (int j = 0; j < kCombos; ++j)
    check(insert_row_only(conn, "Products",
                          {{"productId", "combo" + std::to_string(j)},
                           {"shopId", kSession.shopId},
                           {"classifyId", "k" + std::to_string(j)},
                           {"unitId", 0},
                           {"type", 4},
                           {"priceCost", 5000},
                           {"units", {{{"id", 0}, {"label", "Phần"}, {"ratio", 1}}}},
                           {"ingredientIds", {row_id(j, 0)}},
                           {"ingredientQuantities", {{row_id(j, 0), 2}}}},
                          InsertOptions{.new_key = true}),
          "combo");
  check(tx.commit(), "commit");
}

// productId -> the stored row, as a raiser's mapProducts.
Json rows_by_id(DbConn& conn, const std::vector<std::string>& ids) {
  Json map = Json::object();
  for (const std::string& id : ids) {
    auto row = check(select_row_by_pk(conn, "Products", id), "product");
    // A payload without one of its products would measure different work, so a missing row ends
    // the run here.
    if (!row) die("no product " + id);
    map[id] = std::move(*row);
  }
  return map;
}

// The four payloads of one order's life, in the order they are fired. They are kept ready so that
// building JSON stays out of the timed part.
struct Sale {
  Json create, to_delivering, to_received, to_cancelled;
};

Sale make_sale(DbConn& conn) {
  std::vector<std::string> ids;
  Json lines = Json::array(), inventory = Json::object();
  for (int i = 0; i < kLines; ++i) {
    // Lines sell the base unit row (unit 0), so a line's quantity can be taken from the variant's
    // base stock without applying a ratio.
    ids.push_back(row_id(sale_variant(i), 0));
    lines.push_back({{"productId", ids.back()}, {"quantity", 1 + i % 4}});
    inventory[classify_id(sale_variant(i))] = {{"changeQuantity", -(1 + i % 4)},
                                               {"noInventoryAfter", 239 - i % 4},
                                               {"priceCostAfter", 1000},
                                               {"previousPriceCost", 1000}};
  }
  const Json products = rows_by_id(conn, ids);
  Sale sale;
  sale.create = {{"order", {{"statusOfOrder", 2}, {"SellLines", lines}}}, {"mapProducts", products}};
  // Each status change carries the same lines, product rows and inventory; only the two statuses
  // differ. The after-values at 5->6 are therefore the ones already given at 2->4.
  auto change = [&](int from, int to) {
    return Json{{"oldStatus", from},
                {"newStatus", to},
                {"order", {{"SellLines", lines}}},
                {"mapProducts", products},
                {"inventoryData", inventory}};
  };
  sale.to_delivering = change(2, 4);
  sale.to_received = change(4, 5);
  sale.to_cancelled = change(5, 6);
  return sale;
}

// The figures here are mirrored in HandWrites: 1500 + v, 1400, 1300 from a quantity of 10, 250,
// 1100 and the time. Changing one here without its twin there makes the two sides write different
// rows.
Json make_receipt(DbConn& conn) {
  std::vector<std::string> ids;
  Json lines = Json::array(), classifies = Json::object();
  for (int v = 0; v < kLines; ++v) {
    ids.push_back(row_id(v, 0));
    lines.push_back(
        {{"productId", ids.back()},
         {"quantity", 10},
         {"priceCost", 1100},
         {"allowChangePrice", true},
         {"priceAfter", 1500 + v},
         {"listPriceAfter",
          {{{"id", 3}, {"data", {{{"price", 1400}}}}}, {{"id", 1}, {"data", {{{"quantity", 10}, {"price", 1300}}}}}}}});
    // Base stock 240 plus the 10 imported gives 250. The cost moves from 1000 to 1100, and that
    // difference of 100 per base unit is what carry_cost passes on.
    classifies[classify_id(v)] = {{"noInventory", 250}, {"priceCost", 1100}, {"previousPriceCost", 1000}};
  }
  return {{"oldStatus", 2},
          {"newStatus", 1},
          {"time", "2026-01-02T00:00:00.000Z"},
          {"importOrder", {{"ImportLines", lines}}},
          {"mapProducts", rows_by_id(conn, ids)},
          {"mapDataClassifies", classifies}};
}

void run(Stmt& st) { check(st.run(), "hand statement"); }

// The same writes, by statements prepared once.
class HandWrites {
 public:
  // Preparing happens here, before any round, so the timed methods only bind and run. The
  // statements belong to conn, which must outlive this object.
  explicit HandWrites(DbConn& conn)
      : counters_(
            prep(conn,
                 "UPDATE \"Products\" SET \"noReservation\" = COALESCE(\"noReservation\", 0) + ?, "
                 "\"noDelivering\" = COALESCE(\"noDelivering\", 0) + ?, \"noSold\" = COALESCE(\"noSold\", 0) + ?, "
                 "\"noArriving\" = COALESCE(\"noArriving\", 0) + ?, \"updatedAt\" = ? WHERE \"productId\" = ?")),
        unit_stock_(prep(conn,
                         "UPDATE \"Products\" SET \"noInventory\" = ?, \"priceCost\" = ?, \"updatedAt\" = ? "
                         "WHERE \"shopId\" = ? AND \"classifyId\" = ? AND \"unitId\" = ?")),
        unit_receipt_(prep(conn,
                           "UPDATE \"Products\" SET \"lastUpdatedAt\" = ?, \"noInventory\" = ?, \"priceCost\" = ?, "
                           "\"priceImport\" = ?, \"updatedAt\" = ? WHERE \"shopId\" = ? AND \"classifyId\" = ? "
                           "AND \"unitId\" = ?")),
        prices_(prep(conn,
                     "UPDATE \"Products\" SET \"price\" = ?, \"priceListData_n\" = -1, \"priceListIds_n\" = 1, "
                     "\"arrayPriceWholesales_n\" = 1, \"updatedAt\" = ? WHERE \"productId\" = ?")),
        ids_delete_(prep(conn, "DELETE FROM \"Products_priceListIds\" WHERE \"_id\" = ?")),
        ids_insert_(
            prep(conn, "INSERT INTO \"Products_priceListIds\" (\"_id\", \"_pos\", \"value\") VALUES (?, 0, 3)")),
        tiers_delete_(prep(conn, "DELETE FROM \"Products_arrayPriceWholesales\" WHERE \"_id\" = ?")),
        tiers_insert_(prep(conn,
                           "INSERT INTO \"Products_arrayPriceWholesales\" (\"_id\", \"_pos\", \"quantity\", "
                           "\"priceWholesale\") VALUES (?, 0, 10, 1300)")),
        data_delete_(prep(
            conn, "DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ? AND \"col\" = 'priceListData'")),
        data_insert_(prep(conn,
                          "INSERT INTO \"Attrs\" (\"tbl\", \"id\", \"col\", \"path\", \"kind\", \"value\") "
                          "VALUES ('Products', ?, 'priceListData', '3[0].price', 2, 1400)")),
        variant_rows_(prep(conn,
                           "SELECT \"productId\", \"ratioToBaseUnit\" FROM \"Products\" WHERE \"shopId\" = ? AND "
                           "\"classifyId\" = ? AND \"active\" = 1")),
        // Every combo of the bench uses 2 of its ingredient.
        users_(prep(conn,
                    "SELECT p.\"productId\", 2 FROM \"Products_ingredientIds\" i JOIN \"Products\" p ON "
                    "p.\"productId\" = i.\"_id\" WHERE i.\"value\" = ? AND p.\"shopId\" = ? AND p.\"active\" = 1")),
        cost_(prep(conn,
                   "UPDATE \"Products\" SET \"priceCost\" = COALESCE(\"priceCost\", 0) + ?, \"updatedAt\" = ? "
                   "WHERE \"productId\" = ?")) {}

  // Adds signed changes to four counters, passing zero for those a step leaves alone, so that one
  // statement serves every step. A line of 3 goes (3, 0, 0, 0) at creation, (-3, 3, 0, 0) at 2->4,
  // (0, -3, 3, 0) at 4->5 and (0, 0, -3, 0) at 5->6, which adds up to no change. The COALESCE in
  // the statement matters because null plus a number is null in SQL.
  void counters(const std::string& id, double reserved, double delivering, double sold, double arriving) {
    counters_.bind(1, reserved)
        .bind(2, delivering)
        .bind(3, sold)
        .bind(4, arriving)
        .bind_static(5, now_)
        .bind_static(6, id);
    run(counters_);
  }
  // Stock after-values on every unit row of the sale's variants.
  void sale_stock(const Json& inventory) {
    for (int i = 0; i < kLines; ++i) {
      const int v = sale_variant(i);
      const Json& entry = inventory[classify_id(v)];
      const std::string classify = classify_id(v);
      for (int u = 0; u < units_of(v); ++u) {
        unit_stock_.bind(1, entry["noInventoryAfter"].get<double>() / kRatios[u]).bind(2, 1000 * kRatios[u]);
        unit_stock_.bind_static(3, now_).bind_static(4, kSession.shopId).bind_static(5, classify).bind(6, u);
        run(unit_stock_);
      }
    }
  }
  void sale(const Sale& s) {
    const Json& lines = s.create["order"]["SellLines"];
    for (const Json& line : lines) counters(line["productId"], line["quantity"].get<double>(), 0, 0, 0);
    for (const Json& line : lines)
      counters(line["productId"], -line["quantity"].get<double>(), line["quantity"].get<double>(), 0, 0);
    // Stock is written at 2->4 and again at 5->6; creation and 4->5 touch counters only.
    sale_stock(s.to_delivering["inventoryData"]);
    for (const Json& line : lines)
      counters(line["productId"], 0, -line["quantity"].get<double>(), line["quantity"].get<double>(), 0);
    for (const Json& line : lines) counters(line["productId"], 0, 0, -line["quantity"].get<double>(), 0);
    sale_stock(s.to_cancelled["inventoryData"]);
  }
  void receipt() {
    for (int v = 0; v < kLines; ++v) {
      const std::string id = row_id(v, 0), classify = classify_id(v);
      // The 10 units of the import line stop counting as arriving.
      counters(id, 0, 0, 0, -10);
      prices_.bind(1, 1500 + v).bind_static(2, now_).bind_static(3, id);
      run(prices_);
      // All six statements take the product id as their one parameter, so one loop can bind them.
      // The deletes must come before the inserts: the other way round they would remove the rows
      // just written.
      for (Stmt* st : {&ids_delete_, &tiers_delete_, &data_delete_, &ids_insert_, &tiers_insert_, &data_insert_}) {
        st->bind_static(1, id);
        run(*st);
      }
      for (int u = 0; u < units_of(v); ++u) {
        unit_receipt_.bind_static(1, "2026-01-02T00:00:00.000Z").bind(2, 250 / kRatios[u]).bind(3, 1100 * kRatios[u]);
        // Only the base row gets an import price. SQLite keeps bound values across a reset, so the
        // larger units bind null outright instead of counting on the 1100 from unit 0 being gone.
        if (u == 0)
          unit_receipt_.bind(4, 1100);
        else
          unit_receipt_.bind(4, nullptr);
        unit_receipt_.bind_static(5, now_).bind_static(6, kSession.shopId).bind_static(7, classify).bind(8, u);
        run(unit_receipt_);
      }
      carry_cost(v);
    }
  }

 private:
  static Stmt prep(DbConn& conn, const std::string& sql) { return check(conn.prepare_uncached(sql), "prepare"); }
  // The cost change 1000 -> 1100 per base unit, to the products made from
  // each unit row of the variant.
  void carry_cost(int v) {
    // Rows are collected first and written afterwards, so no read of Products is still open while
    // cost_ updates that table.
    std::vector<std::pair<std::string, double>> rows;
    const std::string classify = classify_id(v);
    variant_rows_.bind_static(1, kSession.shopId).bind_static(2, classify);
    while (check(variant_rows_.step(), "rows")) rows.emplace_back(variant_rows_.text(0), variant_rows_.real(1));
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this is
    // needed before the next variant binds it.
    sqlite3_reset(variant_rows_.raw());
    for (const auto& [id, ratio] : rows) {
      std::vector<std::pair<std::string, double>> users;
      users_.bind_static(1, id).bind_static(2, kSession.shopId);
      while (check(users_.step(), "users")) users.emplace_back(users_.text(0), users_.real(1));
      sqlite3_reset(users_.raw());
      for (const auto& [user, quantity] : users) {
        // Quantity used, times 100 per base unit, times the ratio of the ingredient's row. A combo
        // using 2 of a base row gains 2 * 100 * 1 = 200 and goes from 5000 to 5200.
        cost_.bind(1, quantity * 100 * ratio).bind_static(2, now_).bind_static(3, user);
        run(cost_);
      }
    }
  }

  // Taken once at construction, so every hand write carries the same updatedAt and no timed run
  // pays for formatting it.
  const std::string now_ = format_now_iso();
  Stmt counters_, unit_stock_, unit_receipt_, prices_, ids_delete_, ids_insert_, tiers_delete_, tiers_insert_,
      data_delete_, data_insert_, variant_rows_, users_, cost_;
};

void fire(DbConn& conn, std::string_view event, const Json& payload) {
  check(on_product_event(conn, kSession, event, payload), "listener");
}

// The text of every UPDATE of Products that names classifyId, as the store
// ran it, for its query plan.
int capture_variant_update(unsigned type, void* out, void* stmt, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  // This is the text with its placeholders, not the bound values, so it can be prepared again for
  // the plan.
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  const std::string text = sql ? sql : "";
  // rfind from position 0 is a prefix test. Each match overwrites the one before, so the caller is
  // left with the last such UPDATE.
  if (text.rfind("UPDATE", 0) == 0 && text.find("Products") != std::string::npos &&
      text.find("classifyId") != std::string::npos)
    *static_cast<std::string*>(out) = text;
  return 0;
}

// Fires only the 2->4 change, as it is one that writes stock per variant, and runs before the
// timed rounds.
void check_variant_update_plan(DbConn& conn, const Sale& sale) {
  std::string sql;
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, capture_variant_update, &sql);
  {
    auto tx = check(Transaction::begin(conn), "begin");
    fire(conn, "Change_Status_Sell_Order", sale.to_delivering);
  }
  // The hook holds a pointer to the local string, so it has to be removed before this function
  // returns. It would also add its own cost to the timed rounds.
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  if (sql.empty()) die("the listener ran no per-variant UPDATE");
  // SQLite can explain a statement whose parameters are unbound, so the captured text needs no
  // values. Column 3 of each plan row is the readable detail.
  auto plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  std::string detail;
  while (check(plan.step(), "plan step")) detail += plan.text(3) + "; ";
  std::printf("per-variant UPDATE: %s\n  plan: %s\n", sql.c_str(), detail.c_str());
  // An index search lists its equality terms in the detail, as in (shopId=? AND classifyId=?). A
  // plan that filters by classifyId only after reading rows does not show that term.
  if (detail.find("classifyId=?") == std::string::npos) die("the per-variant UPDATE does not use the classify index");
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  // Must be at least 7728. The last sale line uses variant 200 + 99 * 37 = 3863, which has 7725
  // rows before it and three of its own. Below 7726 its base row is absent and make_sale stops the
  // run.
  const int products = args.number(0, 20000);
  const int rounds = args.number(1, 7);
  BenchDir dir("product-listener-bench");
  const std::string key = random_hex_key();
  // Locals are destroyed in reverse order, so the hand statements go first, then this connection,
  // then the directory holding its file. Keep the declarations in this order.
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_catalogue(conn, products); });
  std::printf("%s\n%d product rows in variants of 1-3 units, %d combos: built in %.1f s\n", args.settings_label(),
              products, kCombos, built);
  const Sale sale = make_sale(conn);
  const Json receipt = make_receipt(conn);
  check_variant_update_plan(conn, sale);
  HandWrites hand(conn);

  std::vector<double> sale_listener, sale_hand, receipt_listener, receipt_hand;
  for (int r = 0; r < rounds; ++r) {
    // The four events share one transaction because each status change builds on the counters left
    // by the one before.
    sale_listener.push_back(timed_rolled_back(conn, [&] {
      fire(conn, "Create_Sell_Order", sale.create);
      fire(conn, "Change_Status_Sell_Order", sale.to_delivering);
      fire(conn, "Change_Status_Sell_Order", sale.to_received);
      fire(conn, "Change_Status_Sell_Order", sale.to_cancelled);
    }));
    // The two sides take turns within a round, so a slow spell of the machine is less likely to
    // fall on one side only.
    sale_hand.push_back(timed_rolled_back(conn, [&] { hand.sale(sale); }));
    receipt_listener.push_back(timed_rolled_back(conn, [&] { fire(conn, "Change_Status_Import_Order", receipt); }));
    receipt_hand.push_back(timed_rolled_back(conn, [&] { hand.receipt(); }));
  }
  // The ratio is listener over hand: 12 ms against 8 ms prints 1.50, and a figure above 1 means
  // the listener is slower.
  auto line = [](const char* what, const std::vector<double>& listener, const std::vector<double>& by_hand) {
    const double a = median_of(listener), b = median_of(by_hand);
    std::printf("%-58s listener %8.2f ms  hand %8.2f ms  ratio %.2f\n", what, a, b, a / b);
  };
  line("sale of 100 lines: create (2), 2->4, 4->5, 5->6", sale_listener, sale_hand);
  line("receipt of 100 lines with price lists: import 2->1", receipt_listener, receipt_hand);
  return 0;
}

}  // namespace product_listener_bench

MIREL_BENCH(product_listener,
            "[products] [rounds]: the product listener on a 100-line sale through its statuses and a 100-line "
            "import receipt with price lists, against hand-written prepared UPDATEs of the same rows (prints "
            "listener/hand ratios and the per-variant UPDATE's query plan).",
            product_listener_bench::run)
