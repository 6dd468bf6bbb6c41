/*
 * Answers the product pickers of three screens. The debt and export lists start from the shop's
 * base conditions and run through picker_page into query_products_newest_first, which adds the
 * search and the order; the rent list queries the table directly, with neither search nor paging.
 */
#include "modules/product/picker_lists.hpp"

#include <utility>

#include "modules/product/list_filter.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kRentListLimit = 10000;

// Takes the conditions by value and moves them on, since the query below extends them with the
// search.
Result<Json> picker_page(DbConn& conn, SqlConditionList conditions, const QueryParams& query,
                         const std::vector<FieldName>& columns, std::optional<std::int64_t> offset) {
  auto rows =
      query_products_newest_first(conn, std::move(conditions), read_text_param(query, "textSearch"), columns, offset);
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

}  // namespace

Result<std::vector<Json>> query_products_newest_first(DbConn& conn, SqlConditionList conditions,
                                                      const std::optional<std::string>& search_text,
                                                      const std::vector<FieldName>& columns,
                                                      std::optional<std::int64_t> offset) {
  // The newest-first term goes in before the search is added, because the search step receives
  // both lists and may put its relevance term ahead of it.
  std::vector<SortTerm> terms{sort_term_with_nulls("\"createdAt\"", "DESC")};
  if (search_text) add_text_search_condition(conditions, terms, *search_text, SearchRanking::Row);
  return query_products_paged(conn, conditions, terms, kProductPageSize, offset, columns);
}

Result<Json> serve_debt_product_list(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::vector<FieldName> columns(kPickerProductColumns.begin(), kPickerProductColumns.end());
  return picker_page(conn, product_base_conditions(session.shopId), query, columns, product_page_offset(query));
}

Result<Json> serve_export_product_list(DbConn& conn, const Session& session, const QueryParams& query) {
  SqlConditionList conditions = product_base_conditions(session.shopId);
  // Comparing with null keeps the rows that have no contain link.
  add_equals_condition(conditions, "containId", nullptr);
  add_equals_condition(conditions, "enableTax", true);
  std::vector<FieldName> columns;
  // Copies 17 of the 18 columns and keeps their order, so a column added to the shared array
  // appears here too.
  for (FieldName column : kPickerProductColumns)
    if (column != FieldName("classifyId")) columns.push_back(column);
  // Without an offset each call gives the first page, whatever page the query names.
  return picker_page(conn, std::move(conditions), query, columns, std::nullopt);
}

Result<Json> serve_rent_product_list(DbConn& conn, const Session& session) {
  // No columns are named, so whole rows come back. Beyond the limit, the least recently updated
  // products are the ones cut off.
  auto rows =
      select_rows(conn, kProductsTable,
                  StoreQuery{.limit = kRentListLimit,
                             .filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                                         StoreFilter::Eq("isForRent", true)},
                             .order = {{"updatedAt", true}}});
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

}  // namespace mirel
