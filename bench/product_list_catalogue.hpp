#pragma once
// The product lists' benchmark catalogue: 20,000 active products of one shop
// in 6,000 groups (one to five classifies and one or two units a group,
// toppings, ingredients, complex products and combos), 200 deleted rows and
// 2,000 rows of another shop, built in one transaction on the caller's
// connection, then the planner's statistics as the server makes them. The
// product benchmarks share it; a case that needs more rows adds them after
// build_catalogue, from the ids it gives back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_rows.hpp"
#include "products_by_hand.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel::bench {

inline const Session kShop{"bench-shop", "bench-owner"};
inline const Session kOtherShop{"other-shop", "other-owner"};
inline constexpr int kGroups = 6000;        // 20,000 rows: shapes of 1, 4 and 5 rows in turn
inline constexpr int kOtherGroups = 600;    // 2,000 rows of the other shop
inline constexpr int kDeletedGroups = 60;   // 200 deleted rows of the shop
inline constexpr std::int64_t kStart = 1704067200000;  // 2024-01-01
inline const char* const kSearch = "ao thun";           // a quarter of the groups' names
inline const char* const kFamilies[] = {"Áo thun nam cổ tròn", "Quần jean nữ ống đứng", "Giày thể thao chạy bộ",
                                 "Bánh quy bơ hộp thiếc"};
inline const char* const kColours[] = {"Đỏ", "Xanh", "Trắng", "Đen", "Vàng"};

// ---- the catalogue ----

// Group g: its classifies and units, and what kind of product it is.
struct GroupShape {
  int classifies = 1, units = 1, type = 1;
  bool topping = false, ingredient = false;
};

inline GroupShape shape_of(int g) {
  GroupShape s;
  if (g % 3 == 1) s.classifies = 2, s.units = 2;
  if (g % 3 == 2) s.classifies = 5;
  if (g % 3 == 0 && (g / 3) % 7 == 0) s.topping = true;
  else if (g % 3 == 0 && (g / 3) % 7 == 1) s.ingredient = true;
  else if (g % 11 == 5) s.type = 2;
  else if (g % 29 == 3) s.type = 4;
  return s;
}

inline std::string time_text(std::int64_t millis) { return *format_time_millis(millis); }

struct CatalogueIds {
  std::vector<std::string> toppings, ingredients;
};

// The rows of one shop's groups [first, first + count), from the record
// benchmark's product (images, categories, prices, wholesale tiers) made
// into a variant of its group in one unit. Row i is the i-th of the shop.
inline void add_groups(DbConn& conn, const Session& shop, int first, int count, bool active, const CatalogueIds& ids,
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
inline CatalogueIds build_catalogue(DbConn& conn) {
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


}  // namespace mirel::bench
