// The product lists of the management and sales screens on a catalogue of
// 20,000 active products in 6,000 groups (one to five classifies and one or
// two units a group, toppings, ingredients, complex products), with a few
// deleted rows and another shop's rows, on one connection opened as the
// server opens its store (memory security on) and with the planner's
// statistics refreshed as the server refreshes them. Each operation, called
// as its route calls it (no HTTP), against one hand-written statement giving
// the same answer on the same connection:
//   - the product list (page 1 and page 50 of a two-word search; the
//     price and best-selling tabs);
//   - the sales product sync, walked from the first batch to the end;
//   - the sales list (10,000 products, best sellers and the default order);
//   - the warehouse counters (all products, and a two-word search).
// Prints the medians, the ratios and the query plans of the statements each
// operation ran on Products, with the index each reads and where it sorts
// in a temporary B-tree.
//
//   product_lists_bench [rounds=7] [words...] [--no-memory-security]
//
// Words pick the operations whose names hold one of them ("listProduct",
// "init", "bestSell"...). With MIREL_BENCH_TRACE set, also prints the time
// SQLite spent per statement of each operation and of its hand-written one.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "hand_page.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/sales_list.hpp"
#include "modules/product/sales_sync.hpp"
#include "modules/product/warehouse_counters.hpp"
#include "product_lists_hand.hpp"
#include "products_by_hand.hpp"
#include "schema/model.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShop{"bench-shop", "bench-owner"};
const Session kOtherShop{"other-shop", "other-owner"};
constexpr int kGroups = 6000;        // 20,000 rows: shapes of 1, 4 and 5 rows in turn
constexpr int kOtherGroups = 600;    // 2,000 rows of the other shop
constexpr int kDeletedGroups = 60;   // 200 deleted rows of the shop
constexpr std::int64_t kStart = 1704067200000;  // 2024-01-01
const char* const kSearch = "ao thun";           // a quarter of the groups' names
const char* const kFamilies[] = {"Áo thun nam cổ tròn", "Quần jean nữ ống đứng", "Giày thể thao chạy bộ",
                                 "Bánh quy bơ hộp thiếc"};
const char* const kColours[] = {"Đỏ", "Xanh", "Trắng", "Đen", "Vàng"};

// ---- the catalogue ----

// Group g: its classifies and units, and what kind of product it is.
struct GroupShape {
  int classifies = 1, units = 1, type = 1;
  bool topping = false, ingredient = false;
};

GroupShape shape_of(int g) {
  GroupShape s;
  if (g % 3 == 1) s.classifies = 2, s.units = 2;
  if (g % 3 == 2) s.classifies = 5;
  if (g % 3 == 0 && (g / 3) % 7 == 0) s.topping = true;
  else if (g % 3 == 0 && (g / 3) % 7 == 1) s.ingredient = true;
  else if (g % 11 == 5) s.type = 2;
  else if (g % 29 == 3) s.type = 4;
  return s;
}

std::string time_text(std::int64_t millis) { return *format_time_millis(millis); }

struct CatalogueIds {
  std::vector<std::string> toppings, ingredients;
};

// The rows of one shop's groups [first, first + count), from the record
// benchmark's product (images, categories, prices, wholesale tiers) made
// into a variant of its group in one unit. Row i is the i-th of the shop.
void add_groups(DbConn& conn, const Session& shop, int first, int count, bool active, const CatalogueIds& ids,
                int& row_index) {
  for (int g = first; g < first + count; ++g) {
    const GroupShape s = shape_of(g);
    const std::string group_id = generate_uuid();
    const std::string name = s.topping      ? "Topping trân châu " + std::to_string(g)
                             : s.ingredient ? "Nguyên liệu sữa tươi " + std::to_string(g)
                                            : std::string(kFamilies[(g / 3) % 4]) + " " + std::to_string(g);
    Json classifies = Json::array(), units = {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}};
    std::vector<std::string> classify_ids;
    for (int c = 0; c < s.classifies; ++c) {
      classify_ids.push_back(generate_uuid());
      classifies.push_back({{"classifyId", classify_ids.back()}});
    }
    if (s.units == 2) units.push_back({{"id", 1}, {"label", "Hộp"}, {"ratio", 10}});
    int order = 0;
    for (int c = 0; c < s.classifies; ++c) {
      for (int u = 0; u < s.units; ++u) {
        const int i = row_index++;
        Json row = product_record(make_product(i));
        const double price = 10000.0 * (1 + g % 50) * (u ? 10 : 1);
        const bool stock = g % 4 != 3;
        Json properties = Json::array();
        if (s.classifies > 1) properties.push_back({{"key", "Màu"}, {"value", kColours[c]}, {"id", c}});
        char sku[16];
        std::snprintf(sku, sizeof sku, "SP%06d", i);
        const std::string barcode = row["barCode"];
        Json categories = Json::array({"cat-" + std::to_string(g % 25)});
        if (g % 2) categories.push_back("cat-" + std::to_string(25 + g % 7));
        const ProductSearchText search =
            make_product_search_text(name, join_property_values(&properties), std::string(sku), barcode);
        row.erase("metaInfo");
        row.erase("mapRoses");
        row.update(Json{{"shopId", shop.shopId},
                        {"employeeId", shop.ownerId},
                        {"groupId", group_id},
                        {"classifyId", classify_ids[c]},
                        {"productName", name},
                        {"unit", u ? "Hộp" : "Cái"},
                        {"unitBase", "Cái"},
                        {"ratioToBaseUnit", u ? 10 : 1},
                        {"unitId", u},
                        {"orderInGroup", ++order},
                        {"classifies", classifies},
                        {"units", units},
                        {"properties", properties},
                        {"skuCode", sku},
                        {"textSearch", search.text},
                        {"lengthSearch", search.words},
                        {"categories", categories},
                        {"categoryId", categories[0]},
                        {"images", g % 3 ? row["images"] : Json::array()},
                        {"variantImages", s.classifies > 1 ? Json::array({row["images"][1]}) : Json::array()},
                        {"toppingIds", g % 8 == 7 && !ids.toppings.empty()
                                           ? Json{ids.toppings[g % ids.toppings.size()],
                                                  ids.toppings[(g + 1) % ids.toppings.size()]}
                                           : Json::array()},
                        {"arrayPriceWholesales", g % 6 == 0 ? row["arrayPriceWholesales"] : Json::array()},
                        {"type", s.type},
                        {"isTopping", s.topping},
                        {"isIngredient", s.ingredient},
                        {"active", active},
                        {"price", price},
                        {"priceCost", g % 13 == 0 ? 0.0 : price * 0.7},
                        {"pricePromotion", g % 9 == 0 ? Json(price * 0.9) : Json()},
                        {"noSold", (i * 37) % 500},
                        {"enableInventory", stock},
                        {"noInventory", stock ? (i * 13) % 200 : 0},
                        {"noStoreNotSale", i % 10 == 0 ? 5 : 0},
                        {"noArriving", i % 17 == 0 ? 20 : 0},
                        {"noReservation", i % 23 == 0 ? 3 : 0},
                        {"outOfStock", !stock && g % 8 == 7},
                        {"publicOnWeb", g % 2 == 0},
                        // Two rows share each time, so batches meet ties.
                        {"updatedAt", time_text(kStart + std::int64_t((i * 7919) % 20000 / 2) * 60000)},
                        // Every row its own last change (1000003 is prime), so the sales
                        // list's order has no ties.
                        {"lastUpdatedAt", time_text(kStart + std::int64_t((i * 104729) % 1000003) * 1000)},
                        {"createdAt", time_text(kStart)}});
        if (s.type == 2 && !ids.ingredients.empty()) {
          const std::string& a = ids.ingredients[g % ids.ingredients.size()];
          const std::string& b = ids.ingredients[(g + 3) % ids.ingredients.size()];
          row["ingredientIds"] = {a, b};
          row["ingredientQuantities"] = {{a, 2}, {b, 0.5}};
        }
        check(insert_row_only(conn, "Products", row, {.new_key = true}), "product");
      }
    }
  }
}

// The shop's 20,000 active rows (toppings and ingredients first, so that
// the others can name them), its deleted rows and the other shop's, in one
// transaction; then the planner's statistics as the server makes them.
CatalogueIds build_catalogue(DbConn& conn) {
  CatalogueIds ids;
  auto tx = check(Transaction::begin(conn), "begin");
  for (const Session& s : {kShop, kOtherShop})
    check(insert_row_only(conn, "Shops", {{"shopId", s.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}), "shop");
  int rows = 0;
  for (int g = 0; g < kGroups; ++g) {
    const GroupShape s = shape_of(g);
    if (!s.topping && !s.ingredient) continue;
    add_groups(conn, kShop, g, 1, true, CatalogueIds{}, rows);
  }
  auto of_kind = [&](const char* flag) {
    return check(query_string_column(conn,
                                     "SELECT \"productId\" FROM \"Products\" WHERE \"shopId\" = ? AND \"" +
                                         std::string(flag) + "\" = 1 ORDER BY \"productId\"",
                                     {kShop.shopId}),
                 "ids");
  };
  ids.toppings = of_kind("isTopping");
  ids.ingredients = of_kind("isIngredient");
  for (int g = 0; g < kGroups; ++g) {
    const GroupShape s = shape_of(g);
    if (!s.topping && !s.ingredient) add_groups(conn, kShop, g, 1, true, ids, rows);
  }
  int deleted = 0, other = 0;
  add_groups(conn, kShop, kGroups, kDeletedGroups, false, ids, deleted);
  add_groups(conn, kOtherShop, 0, kOtherGroups, true, ids, other);
  check(tx.commit(), "commit catalogue");
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
  return ids;
}


}  // namespace

namespace {

// ---- measuring ----

// One operation against its hand-written statement, each giving the answer
// object the route gives.
struct Case {
  std::string what;
  std::function<Json()> route, hand;
  bool fixed_order;  // no ties in the answer's order: both must list the same products in the same order
  std::string index = {};  // the Products index the operation's statements must read
};

// What the comparison looks at: each product's id (and the number of rows
// in its arrayInfoClassifies), or the counters' text.
std::vector<std::string> answer_keys(const Json& answer) {
  if (const Json* data = member_of(answer, "warehouseData")) return {data->dump()};
  std::vector<std::string> keys;
  for (const Json& p : answer.at("products")) {
    std::string key = p.at("productId");
    if (const Json* rows = member_of(p, "arrayInfoClassifies")) key += "+" + std::to_string(rows->size());
    keys.push_back(std::move(key));
  }
  return keys;
}

struct Measured {
  std::string what, index;
  std::set<std::string> route_sql, hand_sql;  // their statements on Products
};

// A first call of each, traced and compared, then `rounds` timed calls of
// each in turn; prints the medians and the ratio.
Measured run_case(DbConn& conn, const Case& c, int rounds) {
  Measured m{c.what, c.index, {}, {}};
  TableStatementLog route_log("Products"), hand_log("Products");
  route_log.attach(conn);
  const std::vector<std::string> route_keys = answer_keys(c.route());
  hand_log.attach(conn);
  const std::vector<std::string> hand_keys = answer_keys(c.hand());
  TableStatementLog::detach(conn);
  m.route_sql = std::move(route_log.sql);
  m.hand_sql = std::move(hand_log.sql);
  if (route_keys.empty()) die(c.what + ": the operation answered nothing");
  const bool same = c.fixed_order ? route_keys == hand_keys : route_keys.size() == hand_keys.size();
  std::vector<double> route_times, hand_times;
  for (int r = 0; r < rounds; ++r) {
    auto begin = Clock::now();
    (void)c.route();
    route_times.push_back(ms_since(begin));
    begin = Clock::now();
    (void)c.hand();
    hand_times.push_back(ms_since(begin));
  }
  const double route = median_of(route_times), hand = median_of(hand_times);
  std::printf("%-56s %9.2f %9.2f %7.2f %7zu%s\n", c.what.c_str(), route, hand, route / hand, route_keys.size(),
              same ? "" : "  ANSWERS DIFFER");
  // With MIREL_BENCH_TRACE set: the time SQLite spent per statement of each.
  if (std::getenv("MIREL_BENCH_TRACE"))
    for (const char* side : {"route", "hand"}) {
      StatementProfile profile;
      profile.attach(conn);
      const auto begin = Clock::now();
      (void)(side[0] == 'r' ? c.route() : c.hand());
      const double total = ms_since(begin);
      StatementProfile::detach(conn);
      std::printf("  %s: %.1f ms in all, ", side, total);
      profile.print();
    }
  for (std::size_t i = 0; !same && i < std::min(route_keys.size(), hand_keys.size()); ++i)
    if (route_keys[i] != hand_keys[i]) {
      std::printf("    first difference at %zu: route %s, hand %s\n", i, route_keys[i].c_str(), hand_keys[i].c_str());
      break;
    }
  return m;
}

// The statement with its select list and long lists of marks cut short.
std::string shorten_sql(std::string sql) {
  const std::size_t from = sql.find(" FROM ");
  if (sql.starts_with("SELECT ") && from != std::string::npos && from > 70) sql = "SELECT ..." + sql.substr(from);
  for (std::size_t at; (at = sql.find("?,?,?")) != std::string::npos;) {
    std::size_t end = at;
    while (sql.compare(end, 2, "?,") == 0) end += 2;
    sql.replace(at, end - at, "?,...,");
  }
  return sql;
}

// Prints each statement and its query plan; a hand-written one only as
// `label`, its side-table reads (one correlated subquery per list field, on
// the side table's key or Attrs_owner) counted instead of listed.
std::string print_plans(DbConn& conn, const std::set<std::string>& statements, const char* label) {
  std::string plans;
  for (const std::string& sql : statements) {
    std::printf("    %.300s\n", label ? label : shorten_sql(sql).c_str());
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    int side_reads = 0;
    while (check(st.step(), "plan step")) {
      const std::string detail = st.text(3);
      plans += detail + "\n";
      const bool side = detail.starts_with("CORRELATED SCALAR SUBQUERY") || detail.starts_with("SEARCH Products_") ||
                        detail.starts_with("SEARCH Attrs");
      if (label && side)
        side_reads += detail.starts_with("SEARCH");
      else
        std::printf("      %s\n", detail.c_str());
    }
    if (side_reads) std::printf("      (and %d side-table reads by key, one per list field and row)\n", side_reads);
  }
  return plans;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("product-lists-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  auto start = Clock::now();
  build_catalogue(conn);
  const auto count = [&](const char* where) {
    return check(conn.query_int("SELECT count(*) FROM \"Products\" WHERE " + std::string(where), {kShop.shopId}),
                 "count")
        .value_or(0);
  };
  std::printf("%lld active products of the shop (%lld toppings, %lld ingredients), %lld deleted, %lld of another "
              "shop: built in %.1f s; %s\n",
              (long long)count("\"shopId\" = ? AND \"active\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 1 AND \"isTopping\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 1 AND \"isIngredient\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 0"), (long long)count("\"shopId\" <> ?"),
              ms_since(start) / 1000, args.settings_label());

  const HandColumns list_columns(product_list_columns_except({"description", "location", "internalNote", "taxGroup",
                                                              "vatRate", "tncnRate", "videos", "vat"}),
                                 false);
  const std::vector<std::string_view> sales_left_out = {
      "description", "location",   "internalNote",    "taxGroup",      "vatRate",    "tncnRate",      "videos",
      "labelId",     "slug",       "crcSlug",         "valueWarningInventory", "ingredientIds", "ingredientQuantities",
      "weight",      "expiryDate", "hasReducedValue", "noArriving",    "noReservation", "noDelivering", "classifies",
      "priceWholesale", "orderInGroup", "publicOnWeb", "priceListIds", "priceListData"};
  std::vector<FieldName> sync_names = product_list_columns_except(sales_left_out);
  sync_names.insert(sync_names.end(), {"expiryDate", "lastUpdatedAt"});
  std::vector<std::string_view> list_left_out = sales_left_out;
  list_left_out.insert(list_left_out.end(), {"isForRent", "priceRent", "noSold"});
  std::vector<FieldName> sales_names = product_list_columns_except(list_left_out);
  sales_names.push_back("expiryDate");
  const HandColumns sync_columns(sync_names, true), sales_columns(sales_names, true);

  const GroupOrder by_price{"max(\"price\")", "DESC NULLS FIRST"}, by_sold{"sum(\"noSold\")", "DESC NULLS FIRST"};
  auto product_list = [&](QueryParams q) { return [&conn, q] { return check(serve_product_list(conn, kShop, q), "listProduct"); }; };
  auto sales_list = [&](QueryParams q) {
    return [&conn, q] { return check(serve_sales_product_list(conn, kShop, q), "listWhenSalesV37"); };
  };
  // The whole walk: each batch from the cursor of the one before.
  auto sync_walk = [&conn] {
    Json products = Json::array();
    std::optional<std::string> cursor;
    for (;;) {
      Json batch = check(serve_sales_product_sync(conn, kShop.shopId, std::nullopt, cursor), "listWhenSalesV37/init");
      for (Json& p : batch["products"]) products.push_back(std::move(p));
      if (batch["nextCursor"].is_null()) break;
      cursor = batch["nextCursor"].get<std::string>();
    }
    return Json{{"products", std::move(products)}};
  };
  auto counters = [&](QueryParams q) {
    return [&conn, q] { return check(serve_warehouse_counters(conn, kShop, q), "warehouseDataV32"); };
  };
  std::vector<Case> cases = {
      {"listProduct \"ao thun\", page 1", product_list(route_query({{"textSearch", kSearch}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, kSearch, std::nullopt, 0); }, true, "Products_shopId_groupId"},
      {"listProduct \"ao thun\", page 50", product_list(route_query({{"textSearch", kSearch}, {"page", "50"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, kSearch, std::nullopt, 49 * 20); }, true,
       "Products_shopId_groupId"},
      {"listProduct tab price (desc), page 1", product_list(route_query({{"sortBy", "price"}, {"sortType", "desc"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, "", by_price, 0); }, false, "Products_shopId_groupId"},
      {"listProduct tab noSold (desc), page 1", product_list(route_query({{"sortBy", "noSold"}, {"sortType", "desc"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, "", by_sold, 0); }, false, "Products_shopId_groupId"},
      {"listWhenSalesV37 bestSell (10,000)", sales_list(route_query({{"sortBy", "bestSell"}})),
       [&] { return hand_sales_list(conn, sales_columns, kShop.shopId, "\"noSold\" DESC NULLS FIRST", false); }, false},
      {"listWhenSalesV37 default order (10,000)", sales_list(route_query({})),
       [&] { return hand_sales_list(conn, sales_columns, kShop.shopId, "\"lastUpdatedAt\" DESC NULLS FIRST", true); }, true},
      {"listWhenSalesV37/init walk (21 calls)", sync_walk,
       [&] { return hand_sync_walk(conn, sync_columns, kShop.shopId); }, true, "Products_shopId_active_updatedAt"},
      {"warehouseDataV32", counters(route_query({})), [&] { return hand_counters(conn, kShop.shopId, "", {}); }, true},
      {"warehouseDataV32 \"ao thun\"", counters(route_query({{"textSearch", kSearch}})),
       [&] {
         return hand_counters(conn, kShop.shopId,
                              " AND ((instr(' ' || \"textSearch\", ?) > 0 AND instr(' ' || \"textSearch\", ?) > 0) OR "
                              "instr(\"textSearch\", ?) > 0)",
                              {std::string(" ao"), std::string(" thun"), std::string(kSearch)});
       },
       true},
  };
  std::printf("%-56s %9s %9s %7s %7s\n", "operation (median of rounds)", "route ms", "hand ms", "ratio", "rows");
  std::vector<Measured> measured;
  auto wanted = [&](const Case& c) {
    if (args.words.empty()) return true;
    return std::ranges::any_of(args.words, [&](const std::string& w) { return c.what.find(w) != std::string::npos; });
  };
  for (const Case& c : cases)
    if (wanted(c)) measured.push_back(run_case(conn, c, rounds));
  std::printf("\nquery plans of the statements on Products (route's, then the hand-written one's):\n");
  for (const Measured& m : measured) {
    std::printf("  %s\n", m.what.c_str());
    const std::string plans = print_plans(conn, m.route_sql, nullptr);
    if (!m.index.empty() && !m.route_sql.empty())
      std::printf("    -> reads %s: %s\n", m.index.c_str(), plans.find(m.index) != std::string::npos ? "yes" : "NO");
    print_plans(conn, m.hand_sql, "hand-written:");
  }
  return 0;
}
