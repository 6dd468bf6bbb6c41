/*
 * Serves the pre-order, ingredient and topping lists. The first two differ only in filters and
 * order and share picking_page, which adds the search and the page offset. The topping list takes
 * no query: it loads the toppings, then the products that use them, and counts the links in
 * memory.
 */
#include "modules/product/picking_lists.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modules/product/group_rows.hpp"
#include "modules/product/group_unit_key.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

// Toppings past this count are missing from both the products and the link counts, since the
// counts start from the listed ids.
constexpr std::int64_t kToppingListLimit = 150;
// A reserved quantity at or below this is rounding left over, not an order.
constexpr double kReservedQuantityFloor = 0.001;

// One page of the filters (plus the search text as it came, when given) in
// the order, with the detail columns.
Result<Json> picking_page(DbConn& conn, std::vector<StoreFilter> filters, std::vector<StoreOrder> order,
                          const QueryParams& query) {
  // instr looks for the text literally, so % and _ in a search are plain characters, unlike in
  // LIKE. The text is bound as a parameter and never becomes part of the SQL.
  if (auto text = read_text_param(query, "textSearch"))
    filters.push_back(StoreFilter::Raw("instr(\"textSearch\", ?) > 0", {Json(std::move(*text))}));
  auto rows = select_rows(conn, kProductsTable,
                          StoreQuery{.limit = kProductPageSize,
                                     .offset = product_page_offset(query),
                                     .filters = std::move(filters),
                                     .order = std::move(order),
                                     .columns = product_detail_columns()});
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

// For each topping, in order, the number of distinct group-and-unit entries
// among the rows whose toppingIds list it; toppings no row lists are left out.
Json count_topping_links(const std::vector<std::string>& topping_ids, const std::vector<Json>& users) {
  // Each row's toppingIds are parsed once up front, not once per topping. listed[i] belongs to
  // users[i], so the two must keep the same order and length.
  std::vector<std::vector<std::string>> listed;
  listed.reserve(users.size());
  for (const Json& row : users) listed.push_back(strings_from_json_array(member_of(row, "toppingIds")));
  Json counts = Json::object();
  for (const std::string& topping : topping_ids) {
    // The set starts empty for each topping, because one group and unit may count for several
    // toppings but just once for each.
    std::unordered_set<std::string> entries;
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (std::find(listed[i].begin(), listed[i].end(), topping) == listed[i].end()) continue;
      // If two rows of the same group and unit both list a topping, the second insert fails and
      // the count stays 1; a row with another unit raises it to 2.
      if (!entries.insert(group_unit_key(users[i])).second) continue;
      const Json* present = member_of(counts, topping);
      counts[topping] = (present ? present->get<std::int64_t>() : 0) + 1;
    }
  }
  return counts;
}

}  // namespace

Result<Json> serve_pre_order_list(DbConn& conn, const Session& session, const QueryParams& query) {
  // The floor keeps a leftover of 0.0005 out of the list, while a reservation of 0.01 is shown.
  return picking_page(conn,
                      {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                       StoreFilter::Gt("noReservation", kReservedQuantityFloor)},
                      {{"noReservation", true}, {"updatedAt", true}}, query);
}

Result<Json> serve_ingredient_list(DbConn& conn, const Session& session, const QueryParams& query) {
  return picking_page(conn,
                      {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                       StoreFilter::Eq("isIngredient", true)},
                      {{"updatedAt", true}}, query);
}

Result<Json> serve_topping_list(DbConn& conn, const Session& session) {
  auto toppings =
      select_rows(conn, kProductsTable,
                  StoreQuery{.limit = kToppingListLimit,
                             .filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                                         StoreFilter::Eq("isTopping", true)},
                             .order = {{"updatedAt", true}},
                             .columns = product_detail_columns()});
  if (!toppings) return fail(toppings.error());
  // The ids are taken before the rows are moved into the answer below; afterwards the rows would
  // no longer be there to read.
  const std::vector<std::string> topping_ids = product_ids_of_rows(*toppings);
  // Loads just the columns the count needs, since a topping may be used by many products.
  auto users = select_products_using_toppings(conn, session.shopId, topping_ids,
                                              std::vector<FieldName>{"productId", "groupId", "unitId", "toppingIds"});
  if (!users) return fail(users.error());
  Json out = Json::object();
  out["products"] = Json(std::move(*toppings));
  out["mapCountLinks"] = count_topping_links(topping_ids, *users);
  return out;
}

}  // namespace mirel
