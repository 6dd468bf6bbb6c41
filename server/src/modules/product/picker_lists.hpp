#pragma once
// The product pickers of the debt, export and rent screens. Each reads only,
// under the database lock its caller holds, and gives its payload
// {products: [...]} or the database error; nothing is refused.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/product/product_list_query.hpp"
#include "store/db.hpp"

namespace mirel {

// The short columns of a picker row, in answer order.
inline constexpr std::array<FieldName, 18> kPickerProductColumns = {
    "productId", "groupId",    "classifyId",      "price",      "pricePromotion", "barCode",
    "skuCode",   "textSearch", "productName",     "images",     "variantImages",  "unit",
    "unitBase",  "units",      "ratioToBaseUnit", "properties", "priceCost",      "priceImport"};

// One page of at most 20 products matching the conditions, newest created
// first. A search text adds the text search (ranked: a search of two or more
// words puts its relevance term before the newest-first term). Rows have the
// given columns, in the id query's order.
Result<std::vector<Json>> query_products_newest_first(DbConn& conn, SqlConditionList conditions,
                                                      const std::optional<std::string>& search_text,
                                                      const std::vector<FieldName>& columns,
                                                      std::optional<std::int64_t> offset);

// GET /product/listWhenDebt?page=&textSearch=: the shop's active products,
// 20 a page newest first, with kPickerProductColumns.
Result<Json> serve_debt_product_list(DbConn& conn, const Session& session, const QueryParams& query);
// GET /product/listWhenExportS2?textSearch=: the first 20 of the shop's
// active products with tax enabled and no contain link (page is not read),
// with kPickerProductColumns less classifyId.
Result<Json> serve_export_product_list(DbConn& conn, const Session& session, const QueryParams& query);
// GET /product/listForRent: the shop's active products marked for rent,
// every field, most recently updated first, at most 10,000.
Result<Json> serve_rent_product_list(DbConn& conn, const Session& session);

}  // namespace mirel
