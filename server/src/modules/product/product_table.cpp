/*
 * Reads and writes Products rows through the record store, with one hand-written statement for
 * looking up list values. The row reads all end in select_products_with_columns. A search by list
 * field takes two steps: product_ids_holding_any collects ids from the field's side table, then
 * the rows are read by those ids with the shop and active conditions. propagate_ingredient_cost
 * joins that search to increment_product_fields. Nothing here opens a transaction, so a caller
 * needing several writes to stand or fall together must hold one.
 */
#include "modules/product/product_table.hpp"

#include <algorithm>

#include <cmath>

#include "modules/orders/detail.hpp"
#include "schema/model.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

Status increment_product_fields(DbConn& conn, const ProductIncrements& increments, std::string_view product_id) {
  // The caller's list is const, so the amounts that are not finite are replaced in a copy: {NaN,
  // 2} is added as {0, 2}.
  ProductIncrements finite = increments;
  for (auto& [column, amount] : finite) {
    if (!std::isfinite(amount)) amount = 0;
  }
  auto changed =
      increment_columns(conn, kProductsTable, finite, {StoreFilter::Eq("productId", std::string(product_id))});
  if (!changed) return fail(changed.error());
  return {};
}

Result<std::int64_t> update_products_by_classify_unit(DbConn& conn, const Json& changes, std::string_view shop_id,
                                                      std::string_view classify_id, const Json& unit_id) {
  return update_rows(conn, kProductsTable, changes,
                     {StoreFilter::Eq("shopId", std::string(shop_id)),
                      StoreFilter::Eq("classifyId", std::string(classify_id)), StoreFilter::Eq("unitId", unit_id)});
}

Result<std::vector<Json>> load_active_products_with_columns(DbConn& conn, std::string_view shop_id,
                                                            const std::vector<std::string>& product_ids,
                                                            std::optional<std::vector<FieldName>> columns) {
  // Without ids the database is not asked, so the In filter never gets an empty list.
  if (product_ids.empty()) return std::vector<Json>{};
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", std::string(shop_id)),
       StoreFilter::In("productId", std::vector<Json>(product_ids.begin(), product_ids.end())),
       StoreFilter::Eq("active", true)},
      std::move(columns), {});
  if (!rows) return rows;
  // The built-in product is made in memory, not read, so it is added after the query; testing for
  // presence adds it once even when the shop's id is repeated in the list.
  if (std::find(product_ids.begin(), product_ids.end(), shop_id) != product_ids.end())
    rows->push_back(build_repair_service_product(shop_id));
  return rows;
}

Result<std::optional<Json>> find_active_product_with_columns(DbConn& conn, std::string_view shop_id,
                                                             std::string_view product_id,
                                                             std::optional<std::vector<FieldName>> columns) {
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("active", true), StoreFilter::Eq("productId", std::string(product_id)),
       StoreFilter::Eq("shopId", std::string(shop_id))},
      std::move(columns), {});
  if (!rows) return fail(rows.error());
  // Finding no row is a success holding an empty optional, which keeps it apart from a store
  // error.
  if (rows->empty()) return std::optional<Json>{};
  return std::optional<Json>{std::move(rows->front())};
}

Result<Json> get_product_or_not_exist(DbConn& conn, std::string_view shop_id, std::string_view product_id,
                                      std::optional<std::vector<FieldName>> columns) {
  auto found = find_active_product_with_columns(conn, shop_id, product_id, std::move(columns));
  // Two layers are opened in turn: the outer Result for a store error, passed on unchanged, then
  // the optional for a missing row.
  if (!found) return fail(found.error());
  if (!*found) return fail_code("NOT_EXIST_PRODUCT");
  return std::move(**found);
}

Result<std::int64_t> update_product_by_id(DbConn& conn, std::string_view product_id, const Json& changes) {
  return update_rows(conn, kProductsTable, changes, {StoreFilter::Eq("productId", std::string(product_id))});
}

Result<std::vector<Json>> select_products_with_columns(DbConn& conn, std::vector<StoreFilter> conditions,
                                                       std::optional<std::vector<FieldName>> columns,
                                                       std::vector<StoreOrder> order) {
  StoreQuery query;
  query.filters = std::move(conditions);
  query.columns = std::move(columns);
  query.order = std::move(order);
  return select_rows(conn, kProductsTable, std::move(query));
}

std::string product_ids_holding_any_sql(std::string_view field, std::size_t value_count) {
  const Field* list_field = lookup_model(kProductsTable).find_field(field);
  // Only a field stored as a list has the side table read below. The check has to end here for
  // other names, since the next statement dereferences list_field.
  if (!list_field || list_field->storage() != StoreAs::List) fatal(std::string(field) + " không phải trường danh sách");
  // Only the quoted table name is put into the text; the values are left as placeholders for the
  // caller to bind. DISTINCT gives a product once even when its list holds several of the values.
  return "SELECT DISTINCT \"_id\" FROM " + quote_identifier(list_field->side_table) + " WHERE \"value\" IN (" +
         make_sql_placeholders(value_count) + ")";
}

Result<std::vector<std::string>> product_ids_holding_any(DbConn& conn, std::string_view field,
                                                         const std::vector<std::string>& values) {
  std::vector<std::string> ids;
  // Splits the values so that no statement binds more than kStoreBatchSize. If that were 100, 250
  // values would go as 100, 100 and 50.
  for (std::size_t start = 0; start < values.size(); start += kStoreBatchSize) {
    const std::size_t count = std::min(kStoreBatchSize, values.size() - start);
    // Prepared anew for each batch, because the number of placeholders follows `count` and the
    // last batch may be shorter.
    auto stmt = conn.prepare(product_ids_holding_any_sql(field, count));
    if (!stmt) return fail(stmt.error());
    // Parameters are numbered from 1, while the result column read below is numbered from 0.
    for (std::size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 1), values[start + i]);
    while (true) {
      auto row = stmt->step();
      // A step has three outcomes: an error, which drops the ids gathered so far, the end of the
      // rows, or a row to read.
      if (!row) return fail(row.error());
      if (!*row) break;
      std::string id = stmt->text(0);
      // DISTINCT works within one statement only, so a product holding values from two batches
      // comes back twice and is dropped here. The search is linear, so its cost grows with the
      // number of ids found.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

Result<std::vector<Json>> select_live_products_holding_any(DbConn& conn, std::string_view shop_id,
                                                           std::string_view field, const std::vector<std::string>& ids,
                                                           std::optional<std::vector<FieldName>> columns) {
  auto holders = product_ids_holding_any(conn, field, ids);
  if (!holders) return fail(holders.error());
  if (holders->empty()) return std::vector<Json>{};
  // The holders may belong to any shop or be inactive; the shopId and active conditions here are
  // what narrow them.
  return select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("active", true),
       StoreFilter::In("productId", std::vector<Json>(holders->begin(), holders->end()))},
      std::move(columns), {});
}

Result<std::vector<Json>> select_products_using_ingredients(DbConn& conn, std::string_view shop_id,
                                                            const std::vector<std::string>& ids) {
  return select_live_products_holding_any(conn, shop_id, "ingredientIds", ids, std::nullopt);
}

// Works by difference, not by recomputing the cost: with a quantity of 2.5, a change from 10 to 12
// adds 5 to priceCost. Calling it twice for the same change therefore adds it twice, and old_cost
// must be the cost that priceCost already includes.
Status propagate_ingredient_cost(DbConn& conn, std::string_view shop_id, std::string_view ingredient_id,
                                 double old_cost, double new_cost) {
  auto users = select_products_using_ingredients(conn, shop_id, {std::string(ingredient_id)});
  if (!users) return fail(users.error());
  for (const Json& product : *users) {
    const Json* quantities = member_of(product, "ingredientQuantities");
    // ingredientQuantities is keyed by ingredient id, so a product can list the ingredient in
    // ingredientIds and still have no entry here.
    const Json* entry = quantities ? member_of(*quantities, ingredient_id) : nullptr;
    if (!is_json_truthy(entry)) continue;
    const double quantity = read_json_f64(*entry);
    // The amount is added to the stored priceCost by the update itself, so the value read with
    // `product` is not used.
    auto written = increment_product_fields(conn, {{"priceCost", quantity * (new_cost - old_cost)}},
                                            text_member(product, "productId"));
    if (!written) return written;
  }
  return {};
}

}  // namespace mirel
