/*
 * Reads "Products" in two steps: a first statement applies the conditions, order and page and
 * yields product ids alone, then the rows of those ids are loaded and put back in that order.
 * Callers start a condition list, usually from the shop and active conditions, add their own, and
 * hand it to a query, which renders it and binds its values. The column helpers decide which
 * fields the second step loads. An error in either step ends the read and goes back to the caller.
 */
#include "modules/product/product_list_query.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

// The order here is the order of every list derived from it. The size is part of the type, so a
// further name needs the 66 raised both here and in the header's declaration.
const std::array<FieldName, 66> kProductDetailColumns = {
    "productId",     "productName",          "unitBase",           "price",
    "pricePromotion", "priceWholesale",      "arrayPriceWholesales", "unit",
    "ratioToBaseUnit", "barCode",            "skuCode",            "noDelivering",
    "noStoreNotSale", "noSold",              "images",             "properties",
    "units",         "orderInGroup",         "groupId",            "classifyId",
    "unitId",        "classifies",           "publicOnWeb",        "enableTax",
    "noArriving",    "noReservation",        "categories",         "categoryId",
    "labelId",       "slug",                 "textSearch",         "description",
    "location",      "internalNote",         "valueWarningInventory", "ingredientIds",
    "ingredientQuantities", "toppingIds",    "type",               "isTopping",
    "isIngredient",  "variantImages",        "updatedAt",          "allowDirectSelling",
    "weight",        "priceListIds",         "priceListData",      "recallId",
    "expiryDate",    "isForRent",            "priceRent",          "videos",
    "taxGroup",      "vatRate",              "tncnRate",           "hasReducedValue",
    "vat",           "isChargeByHour",       "metaInfo",           "priceCost",
    "priceImport",   "enableInventory",      "noInventory",        "outOfStock",
    "debtGoodsFromBuyer", "debtGoodsFromSeller"};

namespace {

// Needs only begin() and end() of the names, so one body serves both public overloads. It walks
// the fixed columns and not the names, which is why the order of the exclusions has no effect and
// an unknown name removes nothing.
template <class Names>
std::vector<FieldName> columns_without(const Names& names) {
  std::vector<FieldName> out;
  out.reserve(kProductDetailColumns.size());
  for (FieldName column : kProductDetailColumns)
    if (std::find(names.begin(), names.end(), column.view()) == names.end()) out.push_back(column);
  return out;
}

}  // namespace

std::vector<FieldName> product_list_columns_except(std::initializer_list<std::string_view> names) {
  return columns_without(names);
}
std::vector<FieldName> product_list_columns_except(const std::vector<std::string_view>& names) {
  return columns_without(names);
}

// ---- conditions ----

void add_equals_condition(SqlConditionList& list, std::string_view column, const Json& value) {
  // In SQL a comparison with = NULL is never true, so a null value needs IS NULL, which takes no
  // parameter.
  if (value.is_null()) {
    set_named_condition_owned(list, column, quote_identifier(column) + " IS NULL", {});
    return;
  }
  set_named_condition_owned(list, column, quote_identifier(column) + " = ?", {json_to_sql_value(value)});
}

void add_in_condition(SqlConditionList& list, std::string_view column, const std::vector<Json>& values) {
  // An empty list must still add a condition: leaving it out would widen the result to every row
  // the other conditions allow. SQLite reads the constant 0 as false.
  if (values.empty()) {
    set_named_condition_owned(list, column, "0", {});
    return;
  }
  std::vector<SqlValue> params;
  params.reserve(values.size());
  for (const auto& v : values) params.push_back(json_to_sql_value(v));
  // The number of placeholders must equal the number of values: three values give IN (?,?,?) with
  // three params.
  set_named_condition_owned(list, column, quote_identifier(column) + " IN (" + make_sql_placeholders(values.size()) + ")",
                            std::move(params));
}

// Keeps a query to one shop's active products; a list built without it is not limited to a shop.
SqlConditionList product_base_conditions(std::string_view shop_id) {
  SqlConditionList list;
  add_equals_condition(list, "shopId", Json(std::string(shop_id)));
  add_equals_condition(list, "active", Json(true));
  return list;
}

// ---- rendering ----

SqlText render_where_clause(const SqlConditionList& list) {
  SqlText out = render_condition_fragments(list);
  // The leading space lets callers append the text straight after the table name, and an empty
  // list leaves the statement with no WHERE at all.
  if (!out.sql.empty()) out.sql.insert(0, " WHERE ");
  return out;
}

// ---- queries ----

Result<std::vector<Json>> load_products_by_ids_in_order(DbConn& conn, const std::vector<std::string>& ids,
                                                        const std::vector<FieldName>& columns) {
  return load_rows_in_key_order(conn, "Products", "productId", ids, columns);
}

Result<std::vector<std::string>> query_product_ids(DbConn& conn, const SqlConditionList& conditions,
                                                   const std::vector<SortTerm>& terms,
                                                   std::optional<std::int64_t> limit,
                                                   std::optional<std::int64_t> offset) {
  SqlText where = render_where_clause(conditions);
  SqlText order = render_order_by(terms);
  // Placeholders are numbered from left to right, so the values must follow the text: WHERE first,
  // then ORDER BY. With two WHERE values and one order value, the order value is the third. Limit
  // and offset are rendered into the text and add no value.
  std::string sql = "SELECT \"productId\" FROM \"Products\"" + where.sql + order.sql + render_limit_offset(limit, offset);
  where.params.insert(where.params.end(), std::make_move_iterator(order.params.begin()),
                      std::make_move_iterator(order.params.end()));
  return query_string_column(conn, sql, where.params);
}

Result<std::vector<Json>> query_products_paged(DbConn& conn, const SqlConditionList& conditions,
                                               const std::vector<SortTerm>& terms, std::optional<std::int64_t> limit,
                                               std::optional<std::int64_t> offset,
                                               const std::vector<FieldName>& columns) {
  // Paging is applied to the ids, so the second read loads no more rows than the page holds.
  auto ids = query_product_ids(conn, conditions, terms, limit, offset);
  if (!ids) return fail(ids.error());
  return load_products_by_ids_in_order(conn, *ids, columns);
}

Result<std::vector<Json>> query_products_all(DbConn& conn, const SqlConditionList& conditions,
                                             const std::vector<FieldName>& columns) {
  // No terms and no limit: every matching id and then every row is held in memory at once.
  return query_products_paged(conn, conditions, {}, std::nullopt, std::nullopt, columns);
}

Result<std::int64_t> query_products_scalar(DbConn& conn, const SqlConditionList& conditions,
                                           std::string_view expression) {
  SqlText where = render_where_clause(conditions);
  // The expression becomes SQL as it stands, so it must be the code's own text and never a request
  // value. It must hold no placeholder either, as only the WHERE values are bound.
  auto st = conn.prepare("SELECT " + std::string(expression) + " FROM \"Products\"" + where.sql);
  if (!st) return fail(st.error());
  st->bind_all_static(where.params);
  auto row = st->step();
  if (!row) return fail(row.error());
  // COUNT without GROUP BY gives a row even when nothing matches; this is reached by an expression
  // that is no aggregate and finds no row.
  if (!*row) return fail(ApiError::db(DbError{SQLITE_DONE, "Query returned no rows"}));
  // A NULL is refused too, such as a SUM over no matching rows, and is not turned into 0.
  if (st->column_type(0) != SQLITE_INTEGER) return fail(st->column_type_error(0));
  return st->int64(0);
}

}  // namespace mirel
