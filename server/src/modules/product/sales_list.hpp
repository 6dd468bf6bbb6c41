#pragma once
// The sales (counter) screen's whole product list in one read.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "http/request.hpp"
#include "store/db.hpp"

namespace mirel {

// The most products one sales list answers.
inline constexpr std::int64_t kSalesListLimit = 10000;

// The JSON list of the shop's active products (at most 10,000), toppings and
// ingredients included, with the sales-screen columns and their first image
// and variant image only.
// - `sortBy` (exact): "price" or "bestSell" (noSold) in the direction of
//   `sortType`; "textSearch" in that direction, then newest created first;
//   "lastUpdatedAt" newest first whatever `sortType` says; missing:
//   "lastUpdatedAtAvailable". Any other value, the empty one included, is
//   best sellers first and counts as "bestSellAvailable".
// - `sortType`: "desc" in any letter case, and a missing one, is descending
//   with nulls first; anything else ascending with nulls last.
// - The "...Available" orders then move the available products (stock kept
//   and above 0, or no stock kept and not marked out of stock) in front,
//   keeping the order within each part.
// - `hideOutOfStockProduct` with any non-empty value ("false" too) leaves out
//   the products that cannot be sold: every non-topping whose stock, less
//   what is held back, is not above 0, or that is marked out of stock.
// Bad values are never refused. Runs under the caller's database lock; fails
// only with the database error.
//
// The products' text is written straight from the rows
// (product_rows_text), no object built per product.
// The room to reserve for a list of `rows` rows, from the bytes of the
// rows written so far: a tenth more than theirs a row, so that a body of
// megabytes is written into one block, never copied as it grows (room left
// unused is never touched, so it costs no memory).
std::size_t list_room(std::size_t rows, std::size_t written_bytes, std::size_t written_rows);

Result<std::string> sales_product_list_text(DbConn& conn, const Session& session, const QueryParams& query);
// The route's success body, {"error":null,"products":<the text>}, written
// in one string.
Result<std::string> sales_product_list_body(DbConn& conn, const Session& session, const QueryParams& query);
// The success answer of a sales-screen route, of the body its operation wrote
// (sales_product_list_body, sync_sales_products_body).
Response sales_product_list_answer(std::string&& body);
// The same list as a value, {products}: the text read back (for callers
// that work on the objects; the route sends the text).
Result<Json> serve_sales_product_list(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
