#include "modules/product/product_list_query.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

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

SqlValue json_to_sql_value(const Json& value) {
  if (value.is_null()) return std::monostate{};
  if (value.is_boolean()) return std::int64_t{value.get<bool>() ? 1 : 0};
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<double>(n);
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

void set_named_condition_owned(SqlConditionList& list, std::string_view key, std::string&& sql,
                               std::vector<SqlValue> params) {
  for (auto& entry : list.entries) {
    if (!entry.key.empty() && entry.key == key) {
      entry.sql = std::move(sql);
      entry.params = std::move(params);
      return;
    }
  }
  list.entries.push_back(SqlCondition{std::string(key), std::move(sql), std::move(params)});
}

void set_named_condition(SqlConditionList& list, std::string_view key, std::string_view sql,
                         std::vector<SqlValue> params) {
  set_named_condition_owned(list, key, std::string(sql), std::move(params));
}

void append_condition(SqlConditionList& list, std::string sql, std::vector<SqlValue> params) {
  list.entries.push_back(SqlCondition{std::string(), std::move(sql), std::move(params)});
}

void add_equals_condition(SqlConditionList& list, std::string_view column, const Json& value) {
  if (value.is_null()) {
    set_named_condition_owned(list, column, quote_identifier(column) + " IS NULL", {});
    return;
  }
  set_named_condition_owned(list, column, quote_identifier(column) + " = ?", {json_to_sql_value(value)});
}

void add_in_condition(SqlConditionList& list, std::string_view column, const std::vector<Json>& values) {
  if (values.empty()) {
    set_named_condition_owned(list, column, "0", {});
    return;
  }
  std::vector<SqlValue> params;
  params.reserve(values.size());
  for (const auto& v : values) params.push_back(json_to_sql_value(v));
  set_named_condition_owned(list, column, quote_identifier(column) + " IN (" + make_sql_placeholders(values.size()) + ")",
                            std::move(params));
}

SqlConditionList product_base_conditions(std::string_view shop_id) {
  SqlConditionList list;
  add_equals_condition(list, "shopId", Json(std::string(shop_id)));
  add_equals_condition(list, "active", Json(true));
  return list;
}

// ---- rendering ----

SqlText render_where_clause(const SqlConditionList& list) {
  SqlText out;
  bool first = true;
  for (const auto& entry : list.entries) {
    out.sql += first ? " WHERE (" : " AND (";
    out.sql += entry.sql;
    out.sql += ')';
    out.params.insert(out.params.end(), entry.params.begin(), entry.params.end());
    first = false;
  }
  return out;
}

SortTerm sort_term_with_nulls_in_lists(std::string&& expression, std::string_view direction) {
  SortTerm term{std::move(expression), {}};
  term.sql += ' ';
  term.sql += direction;
  term.sql += direction == "DESC" ? " NULLS FIRST" : " NULLS LAST";
  return term;
}

SortTerm sort_term_with_nulls(std::string_view expression, std::string_view direction) {
  return sort_term_with_nulls_in_lists(std::string(expression), direction);
}

SqlText render_order_by(const std::vector<SortTerm>& terms) {
  SqlText out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    out.sql += i == 0 ? " ORDER BY " : ",";
    out.sql += terms[i].sql;
    out.params.insert(out.params.end(), terms[i].params.begin(), terms[i].params.end());
  }
  return out;
}

std::string render_limit_offset(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
  if (limit) {
    std::string out = " LIMIT " + std::to_string(*limit);
    if (offset) out += " OFFSET " + std::to_string(*offset);
    return out;
  }
  if (offset && *offset > 0) return " LIMIT -1 OFFSET " + std::to_string(*offset);
  return {};
}

// ---- queries ----

Result<std::vector<std::string>> query_string_column(DbConn& conn, std::string_view sql,
                                                     const std::vector<SqlValue>& params) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all_static(params);
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (st->is_null(0)) {
      out.emplace_back();
      continue;
    }
    if (st->column_type(0) != SQLITE_TEXT) return fail(st->column_type_error(0));
    out.push_back(st->text(0));
  }
  return out;
}

Result<std::vector<Json>> load_products_by_ids_in_order(DbConn& conn, const std::vector<std::string>& ids,
                                                        const std::vector<FieldName>& columns) {
  std::vector<Json> out;
  if (ids.empty()) return out;
  std::vector<FieldName> read_columns = columns;
  bool added_id = std::find(columns.begin(), columns.end(), FieldName("productId")) == columns.end();
  if (added_id) read_columns.push_back("productId");
  std::vector<Json> id_values(ids.begin(), ids.end());
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::In("productId", std::move(id_values))},
                                     .columns = std::move(read_columns)});
  if (!rows) return fail(rows.error());
  // A later row of the same id wins; each row is taken out once used.
  std::unordered_map<std::string, std::size_t> by_id;
  by_id.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const Json* id = member_of((*rows)[i], "productId");
    by_id[id && id->is_string() ? id->get<std::string>() : std::string()] = i;
  }
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto it = by_id.find(id);
    if (it == by_id.end()) continue;
    Json row = std::move((*rows)[it->second]);
    by_id.erase(it);
    if (added_id) erase_key_moving_last(row, "productId");
    out.push_back(std::move(row));
  }
  return out;
}

Result<std::vector<Json>> query_products_paged(DbConn& conn, const SqlConditionList& conditions,
                                               const std::vector<SortTerm>& terms, std::optional<std::int64_t> limit,
                                               std::optional<std::int64_t> offset,
                                               const std::vector<FieldName>& columns) {
  SqlText where = render_where_clause(conditions);
  SqlText order = render_order_by(terms);
  std::string sql = "SELECT \"productId\" FROM \"Products\"" + where.sql + order.sql + render_limit_offset(limit, offset);
  where.params.insert(where.params.end(), std::make_move_iterator(order.params.begin()),
                      std::make_move_iterator(order.params.end()));
  auto ids = query_string_column(conn, sql, where.params);
  if (!ids) return fail(ids.error());
  return load_products_by_ids_in_order(conn, *ids, columns);
}

Result<std::vector<Json>> query_products_all(DbConn& conn, const SqlConditionList& conditions,
                                             const std::vector<FieldName>& columns) {
  return query_products_paged(conn, conditions, {}, std::nullopt, std::nullopt, columns);
}

Result<std::int64_t> query_products_scalar(DbConn& conn, const SqlConditionList& conditions,
                                           std::string_view expression) {
  SqlText where = render_where_clause(conditions);
  auto st = conn.prepare("SELECT " + std::string(expression) + " FROM \"Products\"" + where.sql);
  if (!st) return fail(st.error());
  st->bind_all_static(where.params);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(ApiError::db(DbError{SQLITE_DONE, "Query returned no rows"}));
  if (st->column_type(0) != SQLITE_INTEGER) return fail(st->column_type_error(0));
  return st->int64(0);
}

}  // namespace mirel
