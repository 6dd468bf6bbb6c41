#pragma once
// The product lists' own SQL over "Products", on the shared list-query core
// (store/sql_conditions.hpp: SqlConditionList, SortTerm, the rendering and
// the ordered row load): named WHERE fragments with their bound values,
// ORDER BY terms and paging, rendered into one parameterised statement that
// selects the page's product ids; the rows are then read by id through the
// record store (with its field conversions and side data) and put back in
// the order of the id query.
//
// The builders only make texts and lists and cannot fail. The queries run on
// the caller's connection under the database lock the caller holds, and give
// the database error unchanged. Identifiers are written in double quotes by
// the code; every value travels as a bound parameter, so a list's SQL text
// depends only on which conditions and terms it holds.
//
// Shared with the grouped product list and the bulk product changes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {

// The 66 Products columns that the product lists and detail answers read, in
// their fixed order (the model's other fields: shopId, employeeId,
// arrayInfoClassifies, crcSlug, feedbackImages, active, lastUpdatedAt,
// containId, containQuantity, mapRoses, lengthSearch, pTaxId, isTaxGoods,
// linkToId and createdAt, are left out).
extern const std::array<FieldName, 66> kProductDetailColumns;

// kProductDetailColumns without the given names (exact comparison), in the
// fixed order; names that are no column are ignored.
std::vector<FieldName> product_list_columns_except(std::initializer_list<std::string_view> names);
std::vector<FieldName> product_list_columns_except(const std::vector<std::string_view>& names);
// All 66 columns.
inline std::vector<FieldName> product_detail_columns() { return product_list_columns_except({}); }
// The 58 columns of an entry of the product and web-shop lists: all but
// description, location, internalNote, taxGroup, vatRate, tncnRate, videos
// and vat.
inline std::vector<FieldName> product_list_entry_columns() {
  return product_list_columns_except(
      {"description", "location", "internalNote", "taxGroup", "vatRate", "tncnRate", "videos", "vat"});
}

// ---- conditions ----

// Under the key `column`: `"column" IS NULL` for null (no value), else
// `"column" = ?` with json_to_sql_value(value).
void add_equals_condition(SqlConditionList& list, std::string_view column, const Json& value);
// Under the key `column`: `"column" IN (?,?,...)` with one value per
// element, or "0" (matches nothing) for an empty list.
void add_in_condition(SqlConditionList& list, std::string_view column, const std::vector<Json>& values);
// A new list: `"shopId" = ?` (the shop id) under "shopId", then
// `"active" = ?` (1) under "active".
SqlConditionList product_base_conditions(std::string_view shop_id);

// ---- rendering ----

// Empty for no entries; else " WHERE (first)" and " AND (next)" for each
// further entry, the values concatenated in entry order.
SqlText render_where_clause(const SqlConditionList& list);

// ---- queries (caller's connection and lock; the database error unchanged) ----

// The rows of the ids with the columns, read in one store read and put in
// the order of the ids: an id without a row is skipped, a repeated id gives
// its row at its first place only; no ids, no query. When `productId` is not
// among the columns it is read for the lookup and taken out again (the
// row's last key moves into its place).
Result<std::vector<Json>> load_products_by_ids_in_order(DbConn& conn, const std::vector<std::string>& ids,
                                                        const std::vector<FieldName>& columns);
// SELECT "productId" FROM "Products" + WHERE + ORDER BY + paging (WHERE
// values first): the ids in that order.
Result<std::vector<std::string>> query_product_ids(DbConn& conn, const SqlConditionList& conditions,
                                                   const std::vector<SortTerm>& terms,
                                                   std::optional<std::int64_t> limit,
                                                   std::optional<std::int64_t> offset);
// query_product_ids, then the rows of those ids in that order.
Result<std::vector<Json>> query_products_paged(DbConn& conn, const SqlConditionList& conditions,
                                               const std::vector<SortTerm>& terms, std::optional<std::int64_t> limit,
                                               std::optional<std::int64_t> offset,
                                               const std::vector<FieldName>& columns);
// Every match, in the database's order.
Result<std::vector<Json>> query_products_all(DbConn& conn, const SqlConditionList& conditions,
                                             const std::vector<FieldName>& columns);
// SELECT expression FROM "Products" + WHERE: the first column of the first
// row, which must be an integer ("COUNT(*)", `COUNT(DISTINCT "groupId")`).
Result<std::int64_t> query_products_scalar(DbConn& conn, const SqlConditionList& conditions,
                                           std::string_view expression);

}  // namespace mirel
