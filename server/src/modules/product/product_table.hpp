#pragma once
// The Products table as the product module writes and reads it, shared by the
// group handlers and the product tools: writing one product, reading products
// by conditions, finding the products that use given ingredients and carrying
// a cost change to them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

inline constexpr std::string_view kProductsTable = "Products";

// (column, amount) pairs added to a product row's numeric columns.
using ProductIncrements = std::vector<std::pair<std::string, double>>;

// Adds each amount to its column of the row with that productId (no shop
// condition): the column becomes COALESCE(column, 0) + amount, and
// updatedAt is stamped. An amount that is not finite is added as 0, so a
// counter never turns null. Matching no row changes nothing and succeeds.
Status increment_product_fields(DbConn& conn, const ProductIncrements& increments, std::string_view product_id);
// One update of the rows of a variant's unit: shopId, classifyId and unitId
// equal to the values given (a null unit value matches rows whose unitId is
// NULL). An empty change set still stamps updatedAt. Gives the rows changed.
// The conditions are served by the (shopId, classifyId) index.
Result<std::int64_t> update_products_by_classify_unit(DbConn& conn, const Json& changes, std::string_view shop_id,
                                                      std::string_view classify_id, const Json& unit_id);
// The shop's active rows among the ids, with the given columns (all when
// none), in the database's order. When an id is the shop's own id, the
// built-in repair-service product (every key, whatever the columns) is added
// once, last. An empty id list gives no rows.
Result<std::vector<Json>> load_active_products_with_columns(DbConn& conn, std::string_view shop_id,
                                                            const std::vector<std::string>& product_ids,
                                                            std::optional<std::vector<FieldName>> columns);
// The shop's active row with that id, or none (never the repair-service
// product); callers answer NOT_EXIST_PRODUCT on none.
Result<std::optional<Json>> find_active_product_with_columns(DbConn& conn, std::string_view shop_id,
                                                             std::string_view product_id,
                                                             std::optional<std::vector<FieldName>> columns);
// find_active_product_with_columns for a route that needs the product: the
// row, or the error NOT_EXIST_PRODUCT when there is none.
Result<Json> get_product_or_not_exist(DbConn& conn, std::string_view shop_id, std::string_view product_id,
                                      std::optional<std::vector<FieldName>> columns = std::nullopt);

// One update of the row with that productId (no shop condition); keys that
// are not columns, the key and createdAt are dropped; updatedAt is stamped
// unless given. Gives the number of rows changed.
Result<std::int64_t> update_product_by_id(DbConn& conn, std::string_view product_id, const Json& changes);
// Products rows matching all conditions, with the given columns (all when
// none) in the given order.
Result<std::vector<Json>> select_products_with_columns(DbConn& conn, std::vector<StoreFilter> conditions,
                                                       std::optional<std::vector<FieldName>> columns,
                                                       std::vector<StoreOrder> order);
// The shop's live products whose list field (toppingIds, ingredientIds, ...)
// holds any of the ids, with the given columns (all when none); found through
// the index of the field's side table.
Result<std::vector<Json>> select_live_products_holding_any(DbConn& conn, std::string_view shop_id,
                                                           std::string_view field, const std::vector<std::string>& ids,
                                                           std::optional<std::vector<FieldName>> columns);
// The shop's live products whose `ingredientIds` holds any of the ids (all
// fields).
Result<std::vector<Json>> select_products_using_ingredients(DbConn& conn, std::string_view shop_id,
                                                            const std::vector<std::string>& ids);
// Adds quantity x (new - old) to the `priceCost` of every live product of
// the shop that lists the ingredient, by that product's quantity of it
// (increment_product_fields). Products whose quantity is missing or not
// truthy are skipped; a truthy quantity that reads as 0 still stamps
// updatedAt. One level deep: products made of those products are not
// touched. The first store error ends the walk; earlier increments stay for
// the caller's transaction to keep or roll back.
Status propagate_ingredient_cost(DbConn& conn, std::string_view shop_id, std::string_view ingredient_id,
                                 double old_cost, double new_cost);

// The productIds of the rows (of any shop, live or not) whose list field
// (toppingIds, ingredientIds, ...) holds any of the values. The side table's
// value index finds them, so the callers then read the rows by key instead of
// probing the list of every product of the shop.
Result<std::vector<std::string>> product_ids_holding_any(DbConn& conn, std::string_view field,
                                                         const std::vector<std::string>& values);
// The SQL of that lookup, for its query plan.
std::string product_ids_holding_any_sql(std::string_view field, std::size_t value_count);

}  // namespace mirel
