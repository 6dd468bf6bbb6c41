#include "modules/product/product_table.hpp"

#include <algorithm>

#include "text/json_fields.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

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
  if (!list_field || list_field->storage() != StoreAs::List) fatal(std::string(field) + " không phải trường danh sách");
  return "SELECT DISTINCT \"_id\" FROM " + quote_identifier(list_field->side_table) + " WHERE \"value\" IN (" +
         make_sql_placeholders(value_count) + ")";
}

Result<std::vector<std::string>> product_ids_holding_any(DbConn& conn, std::string_view field,
                                                         const std::vector<std::string>& values) {
  std::vector<std::string> ids;
  for (std::size_t start = 0; start < values.size(); start += kStoreBatchSize) {
    const std::size_t count = std::min(kStoreBatchSize, values.size() - start);
    auto stmt = conn.prepare(product_ids_holding_any_sql(field, count));
    if (!stmt) return fail(stmt.error());
    for (std::size_t i = 0; i < count; ++i) stmt->bind(static_cast<int>(i + 1), values[start + i]);
    while (true) {
      auto row = stmt->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      std::string id = stmt->text(0);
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

Status propagate_ingredient_cost(DbConn& conn, std::string_view shop_id, std::string_view ingredient_id,
                                 double old_cost, double new_cost) {
  auto users = select_products_using_ingredients(conn, shop_id, {std::string(ingredient_id)});
  if (!users) return fail(users.error());
  for (const Json& product : *users) {
    const Json* quantities = member_of(product, "ingredientQuantities");
    const Json* entry = quantities ? member_of(*quantities, ingredient_id) : nullptr;
    if (!is_json_truthy(entry)) continue;
    const double quantity = read_json_f64(*entry);
    const double current = number_field(product, "priceCost");
    Json change = Json::object();
    change["priceCost"] = make_json_number(current + quantity * (new_cost - old_cost));
    auto written = update_product_by_id(conn, text_member(product, "productId"), change);
    if (!written) return fail(written.error());
  }
  return {};
}

}  // namespace mirel
