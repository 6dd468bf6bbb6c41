#pragma once
// The sales screen's product cache. /init hands out every active product of
// the shop, /delta every product of the shop changed after a moment (active
// or not, so that the client drops deleted ones); both 1000 at a time in
// (updatedAt, productId) order, a text cursor carrying the client from one
// batch to the next. The position lives only in the cursor: each batch is
// one read that starts after it, so its cost does not grow with the
// position.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// Products of one batch; a full batch carries the cursor of its last one.
inline constexpr std::int64_t kSalesSyncBatchSize = 1000;
// The longest cursor a request may send.
inline constexpr std::size_t kMaxSalesCursorBytes = 100;
// The format number of the sync answer.
inline constexpr int kSalesSyncSchemaVersion = 3;

// The checked query of a sync request.
struct SalesSyncQuery {
  std::optional<double> since = {};  // /delta only: epoch milliseconds, 0 or more
  std::optional<std::string> cursor = {};
};

// /init: the `cursor` (an empty value counts as none). Refuses "validate"
// for a cursor over 100 bytes. Runs before the database lock.
Result<SalesSyncQuery> read_sales_init_query(const QueryParams& query);
// /delta: `since` read as a decimal number (sign, fraction and exponent as
// parse_decimal_number reads them, "inf" included), then the cursor as for
// /init. Refuses "validate" when `since` is missing, does not read, or is
// below 0 (NaN included). Runs before the database lock.
Result<SalesSyncQuery> read_sales_delta_query(const QueryParams& query);

// One batch of the shop's products, the route's success body:
// {"error":null, products, nextCursor, serverTime, schemaVersion, rolesHash}.
// - Without `since` the active products, with it every product whose
//   updatedAt lies after that moment (each carries `active`).
// - A usable cursor ("<ms>_<productId>": a decimal number before the first
//   "_", cut to whole milliseconds of a time of the years 0..9999, and a
//   product id after it) starts the batch strictly after its position and
//   then replaces `since`; any other cursor is ignored. A `since` beyond the
//   calendar lists nothing.
// - Each product carries `unavailable` after its own columns (false for a
//   topping; for stock kept, noStoreNotSale >= noInventory; else
//   outOfStock) and only its first image and variant image.
// - `nextCursor` names the last product of a batch of 1000, else null.
// - `serverTime` is the clock read before the query, under the lock.
// - `rolesHash` fingerprints the built-in administrator permissions
//   (admin_roles_hash).
// Runs under the caller's database lock (or on a snapshot); fails only with
// the database error.
//
// The body is written straight from the rows (product_rows_text): the
// batch's keys read first on the index, then its rows by id.
Result<std::string> sales_product_sync_body(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                            std::optional<std::string> cursor);
// The same batch as a value, {products, nextCursor, serverTime,
// schemaVersion, rolesHash}: the body read back (for callers that work on
// the objects; the routes send the text).
Result<Json> serve_sales_product_sync(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                      std::optional<std::string> cursor);
// sales_product_sync_body for the session's shop (the routes' operation).
Result<std::string> sync_sales_products_body(DbConn& conn, const Session& session, const SalesSyncQuery& query);

// The fingerprint of the `array` of a seed document's `adminRole`
// (roles_hash_of, lock/roles_hash.hpp); "none" when `adminRole` is no
// object or has no `array`.
std::string admin_roles_hash(const Json& admin_role);

}  // namespace mirel
