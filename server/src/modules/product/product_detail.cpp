#include "modules/product/product_detail.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/events/product.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/group_unit_key.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/topping_summary.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The stock of a combo before any ingredient limits it.
constexpr double kUnlimitedComboStock = 1e10;

constexpr std::string_view kCompletedLineSumsSql =
    "SELECT COALESCE(SUM(\"netAmount\"),0), COALESCE(SUM(\"quantity\"),0) FROM \"SellLines\" "
    "WHERE \"shopId\" = ? AND \"productId\" = ? AND \"kindOfOrder\" = ? AND \"orderStatus\" = 5";

// The 66 product-list columns and feedbackImages.
std::vector<FieldName> product_detail_row_columns() {
  std::vector<FieldName> columns = product_detail_columns();
  columns.push_back("feedbackImages");
  return columns;
}

// mapClassifyToProductIds and arrayUnix over the active rows of the
// product's group.
Status add_group_variants(DbConn& conn, const Session& session, Json& product) {
  auto rows = select_products_of_groups(conn, session.shopId, {text_member(product, "groupId")},
                                        product_detail_row_columns());
  if (!rows) return fail(rows.error());
  const double unit = number_field(product, "unitId");
  Json by_classify = Json::object();
  Json variants = Json::array();
  for (const Json& row : *rows) {
    if (number_field(row, "unitId") == unit)
      by_classify[json_text_whole_as_integer(member_of(row, "classifyId"))] = clone_field_value(row, "productId");
    Json variant = Json::object();
    for (std::string_view key : {"productId", "classifyId", "unit", "ratioToBaseUnit", "properties", "unitBase", "units"})
      variant[std::string(key)] = clone_field_value(row, key);
    variants.push_back(std::move(variant));
  }
  append_json_member(product, "mapClassifyToProductIds", std::move(by_classify));
  append_json_member(product, "arrayUnix", std::move(variants));
  return {};
}

// linkProducts: the shop's active products that list the topping, one entry
// per group and unit in the order first met.
Status add_topping_users(DbConn& conn, const Session& session, const std::string& topping_id, Json& product) {
  auto rows = select_products_using_toppings(
      conn, session.shopId, {topping_id},
      std::vector<FieldName>{"productId", "classifyId", "price", "pricePromotion", "images", "properties", "unitBase",
                             "groupId", "unitId", "classifies", "productName", "unit", "units", "skuCode"});
  if (!rows) return fail(rows.error());
  Json entries = Json::array();
  std::unordered_map<std::string, std::size_t> entry_of_key;
  for (Json& row : *rows) {
    auto [place, opened] = entry_of_key.try_emplace(group_unit_key(row), entries.size());
    if (opened) {
      Json entry = row;
      append_json_member(entry, "arrayInfoClassifies", Json::array({std::move(row)}));
      entries.push_back(std::move(entry));
    } else {
      entries[place->second]["arrayInfoClassifies"].push_back(std::move(row));
    }
  }
  append_json_member(product, "linkProducts", std::move(entries));
  return {};
}

// The stock a combo can be made from: the smallest of each ingredient's
// noInventory divided by the combo's need of it (ingredientQuantities by
// id, 0 when not given), from 1e10. An ingredient that is not among the
// loaded rows (missing, inactive) or does not keep stock sets the running
// stock to 0 and the walk goes on, so a later negative ratio still takes it
// lower. A ratio is not rounded; a zero need gives an infinity (no limit)
// or, over no stock, NaN, which leaves the stock as it is.
double detail_combo_stock(const Json& product, const std::vector<Json>& linked) {
  const Json& needs = field_or_null(product, "ingredientQuantities");
  double stock = kUnlimitedComboStock;
  for (const std::string& id : strings_from_json_array(member_of(product, "ingredientIds"))) {
    auto ingredient = std::find_if(linked.begin(), linked.end(),
                                   [&](const Json& row) { return text_member(row, "productId") == id; });
    if (ingredient == linked.end() || !truthy_field(*ingredient, "enableInventory")) {
      stock = 0;
      continue;
    }
    const double need = needs.is_object() ? number_field(needs, id) : 0;
    const double ratio = number_field(*ingredient, "noInventory") / need;
    if (!std::isnan(ratio)) stock = std::min(stock, ratio);
  }
  return stock;
}

}  // namespace

Result<CompletedLineSums> sum_completed_lines_of_product(DbConn& conn, std::string_view shop_id,
                                                         std::string_view product_id, std::int64_t kind_of_order) {
  auto st = conn.prepare(kCompletedLineSumsSql);
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, product_id).bind(3, kind_of_order);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(ApiError::db(DbError{SQLITE_DONE, "Query returned no rows"}));
  auto net_amount = st->optional_real(0);
  if (!net_amount) return fail(net_amount.error());
  auto quantity = st->optional_real(1);
  if (!quantity) return fail(quantity.error());
  return CompletedLineSums{net_amount->value_or(0), quantity->value_or(0)};
}

Result<Json> serve_product_detail(DbConn& conn, const Session& session, const std::string& product_id) {
  auto found = find_active_product_with_columns(conn, session.shopId, product_id, product_detail_row_columns());
  if (!found) return fail(found.error());
  if (!*found) return fail_code("NOT_EXIST_PRODUCT");
  Json product = std::move(**found);

  std::vector<std::string> linked_ids = strings_from_json_array(member_of(product, "ingredientIds"));
  std::ranges::move(strings_from_json_array(member_of(product, "toppingIds")), std::back_inserter(linked_ids));
  std::vector<Json> linked;
  if (!linked_ids.empty()) {
    auto rows = load_active_products_with_columns(conn, session.shopId, linked_ids, std::nullopt);
    if (!rows) return fail(rows.error());
    linked = std::move(*rows);
  }
  append_json_member(product, "mapInfoInTop", build_map_info_in_top(product, linked));

  if (has_several_items(product, "classifies") || has_several_items(product, "units"))
    if (auto added = add_group_variants(conn, session, product); !added) return fail(added.error());
  if (truthy_field(product, "isTopping"))
    if (auto added = add_topping_users(conn, session, product_id, product); !added) return fail(added.error());
  if (integer_field(product, "type") == kProductKindCombo)
    product["noInventory"] = make_json_number(detail_combo_stock(product, linked));

  if (truthy_field(product, "allowDirectSelling") || truthy_field(product, "isTopping")) {
    auto sold = sum_completed_lines_of_product(conn, session.shopId, product_id, kOrderKindSale);
    if (!sold) return fail(sold.error());
    append_json_member(product, "moneySold", make_json_number(sold->net_amount));
  }
  if (truthy_field(product, "isForRent") && !truthy_field(product, "hasReducedValue")) {
    auto rented = sum_completed_lines_of_product(conn, session.shopId, product_id, kOrderKindRent);
    if (!rented) return fail(rented.error());
    append_json_member(product, "quantityRent", make_json_number(rented->quantity));
    append_json_member(product, "moneyRent", make_json_number(rented->net_amount));
  }
  Json out = Json::object();
  out["product"] = std::move(product);
  return out;
}

}  // namespace mirel
