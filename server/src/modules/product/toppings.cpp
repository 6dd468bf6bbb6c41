/*
 * Checks the ids a product row lists against the shop's stored products, and works out a cost from
 * the parts found. Both checks rest on counting: the store is asked for the rows that meet the
 * conditions, and fewer rows than ids means that some id is not allowed. The store is only read,
 * but the ingredient check also edits the row it is given.
 */
#include "modules/product/toppings.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

std::vector<Json> ids_as_json(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// For each id in order, a copy of the first row whose `productId` is that
// text; ids without a row are skipped.
std::vector<Json> rows_in_id_order(const std::vector<std::string>& ids, const std::vector<Json>& rows) {
  std::vector<Json> out;
  if (rows.empty()) return out;
  for (const std::string& id : ids) {
    for (const Json& row : rows) {
      const Json* pid = member_of(row, "productId");
      // A row whose productId is missing or not a string can match only the empty id.
      const bool match = pid && pid->is_string() ? pid->get_ref<const std::string&>() == id : id.empty();
      if (match) {
        out.push_back(row);
        // Stopping at the first match gives at most one row per listed id, so the result is never
        // longer than the id list.
        break;
      }
    }
  }
  return out;
}

// The live ingredient products of the shop among the ids, in id order.
Result<std::vector<Json>> find_ingredient_parts(DbConn& conn, std::string_view shop_id,
                                                const std::vector<std::string>& ids) {
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("active", true),
       StoreFilter::Eq("isIngredient", true), StoreFilter::In("productId", ids_as_json(ids))},
      std::vector<FieldName>{"productId", "priceCost"}, {});
  if (!rows) return fail(rows.error());
  // The result is shorter than ids when some are not found; the caller notices this by comparing
  // the sizes.
  return rows_in_id_order(ids, *rows);
}

// The sellable products of the shop among the ids that a combo may hold:
// live, of kind 1 or 2, not ingredients, not the combo itself.
Result<std::vector<Json>> find_combo_parts(DbConn& conn, std::string_view shop_id,
                                           const std::optional<std::string>& own_product_id,
                                           const std::vector<std::string>& ids) {
  std::vector<StoreFilter> conditions{StoreFilter::Eq("active", true), StoreFilter::Eq("isIngredient", false),
                                      StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::In("type", {1, 2}),
                                      StoreFilter::In("productId", ids_as_json(ids))};
  // The type filter looks at the stored row, so a product stored as type 1 and now sent as a combo
  // is kept out of its own parts by this condition alone.
  if (own_product_id) conditions.push_back(StoreFilter::Ne("productId", *own_product_id));
  StoreQuery query;
  query.filters = std::move(conditions);
  query.order = {{"updatedAt", true}};
  query.limit = 1000;
  query.columns = std::vector<FieldName>{"productId", "priceCost"};
  return select_rows(conn, kProductsTable, std::move(query));
}

}  // namespace

// Works in a fixed order: trim the quantities, compare them with the ids, load the parts, add up
// the cost. The cheap checks come first, so a malformed list is refused without a query. The
// trimming changes the row even when a later check refuses it.
Result<double> check_ingredients_and_cost(DbConn& conn, std::string_view shop_id,
                                          const std::optional<std::string>& own_product_id, Json& row) {
  const std::vector<std::string> ids = strings_from_json_array(member_of(row, "ingredientIds"));
  const std::int64_t kind = integer_field(row, "type");

  auto quantities = row.find("ingredientQuantities");
  const bool has_quantities = quantities != row.end() && quantities->is_object();
  if (has_quantities) {
    // With ids a, b and quantities a: 1, c: 2, only a: 1 is kept; the size check below then sees
    // one quantity for two ids and refuses.
    Json kept = Json::object();
    for (auto it = quantities->begin(); it != quantities->end(); ++it)
      if (std::find(ids.begin(), ids.end(), it.key()) != ids.end()) kept[it.key()] = it.value();
    *quantities = std::move(kept);
  }

  // Other kinds may have no parts; they pass the remaining checks and cost 0.
  if (ids.empty()) {
    if (kind == 2) return fail_code("EMPTY_INGREDIENTS_OF_COMPLEX");
    if (kind == 4) return fail_code("EMPTY_INGREDIENTS_OF_COMBO");
  }
  // Quantity keys are unique, so an id listed twice also fails here: a, a has two ids but at most
  // one quantity. A row without a quantities object passes only when it lists no ids.
  if (!has_quantities ? !ids.empty() : quantities->size() != ids.size()) return fail_code("INVALID_DATA");
  for (const std::string& id : ids) {
    // As the sizes agree, each id has its key by now, and this refuses a quantity such as 0.
    // Without a quantities object the id list is empty, so the iterator is not dereferenced.
    if (!truthy_field(*quantities, id)) return fail_code("INVALID_DATA");
  }

  std::vector<Json> parts;
  if (kind == 2) {
    auto found = find_ingredient_parts(conn, shop_id, ids);
    if (!found) return fail(found.error());
    parts = std::move(*found);
  } else if (kind == 4) {
    auto found = find_combo_parts(conn, shop_id, own_product_id, ids);
    if (!found) return fail(found.error());
    parts = std::move(*found);
  }
  // For a kind other than 2 or 4 nothing was loaded, so any listed id ends in this refusal.
  if (parts.size() != ids.size()) return fail_code("INVALID_INGREDIENTS");

  double cost = 0;
  for (const Json& part : parts) {
    const Json* quantity = has_quantities ? member_of(*quantities, text_member(part, "productId")) : nullptr;
    const Json* price = member_of(part, "priceCost");
    // Two parts costing 100 and 50 with quantities 2 and 3 give 100 * 2 + 50 * 3 = 350. A missing
    // cost price counts as 0.
    cost += (price ? read_json_f64(*price) : 0.0) * (quantity ? read_json_f64(*quantity) : 0.0);
  }
  return cost;
}

Status check_topping_ids(DbConn& conn, std::string_view shop_id, const std::optional<std::string>& own_product_id,
                         const Json* topping_ids) {
  const std::vector<std::string> ids = strings_from_json_array(topping_ids);
  // No toppings is a valid choice and needs no query.
  if (ids.empty()) return {};
  if (own_product_id && std::find(ids.begin(), ids.end(), *own_product_id) != ids.end())
    return fail_code("INVALID_TOPPINGS");
  // Ids must be distinct for the count below to be comparable with the list: the store counts a
  // matching row once, however often its id is listed.
  if (std::unordered_set<std::string>(ids.begin(), ids.end()).size() != ids.size())
    return fail_code("INVALID_TOPPINGS");
  std::vector<StoreFilter> conditions{StoreFilter::Eq("active", true), StoreFilter::Eq("isTopping", true),
                                      StoreFilter::Eq("shopId", std::string(shop_id)),
                                      StoreFilter::In("productId", ids_as_json(ids))};
  if (own_product_id) conditions.push_back(StoreFilter::Ne("productId", *own_product_id));
  auto count = count_rows_where(conn, kProductsTable, std::move(conditions));
  if (!count) return fail(count.error());
  // Three ids with two matching rows are refused as a whole; the error does not tell which id
  // failed.
  if (*count != static_cast<std::int64_t>(ids.size())) return fail_code("INVALID_TOPPINGS");
  return {};
}

}  // namespace mirel
