#pragma once
// What comes back into stock when a rental with recall goods ends: goods of
// reduced value and goods linked to a container do not come back, and a
// recall carrier comes back as the recall product it names. Runs under the
// caller's lock and transaction; reads products, writes nothing.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Walks the keys the stock-in changes hold on entry, in order, each looked
// up in the base-unit map (a key without a product is left alone):
// - hasReducedValue or containId truthy: the entry is removed;
// - recallId truthy: the entry is removed and the recall product r (active,
//   keeping stock) takes its place with q = the sum over the rent lines of
//   that classify of quantity x ratioToBaseUnit: q x r's ratio more in stock
//   and cost x q more in stock value, added to r's entry when one is there,
//   else a new entry with noInventoryAfter (r's stock + q) x ratio; r joins
//   the product map. A recall product that is gone or keeps no stock brings
//   nothing back.
// Refuses INVALID_DATA when no rent line has the carrier's classify; store
// errors pass on.
Status substitute_recall_products(DbConn& conn, std::span<const Json> lines, const Json& base_products,
                                  Json& stock_changes, Json& products);

}  // namespace mirel
