#pragma once
// The goods a cancelled rental brings back, by the status it had: nothing
// for a booking (no goods were out), every line's goods for a renting order,
// and for a returned one the recall exchange reversed (the rented product
// back in, its recall product out again) with reduced-value goods back in.
// Reads on the caller's locked connection, inside its transaction; writes
// nothing.
#include <cstdint>
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The stock changes (inventoryData) of cancelling the rental from `status`,
// keyed by classify key. `products` is the lines' product map; a recall
// product of a returned order (an active product of any shop) is added to it
// under its productId text. Moves of a returned order that fall on one
// classify key add up: changeQuantity and changeMoney summed, and
// noInventoryAfter the first product's ratio x stock plus every move's ratio
// x quantity, so no move is lost. Store errors of the recall lookup come
// back unchanged.
Result<Json> rent_cancel_stock_changes(DbConn& conn, std::int64_t status, std::span<const Json> lines,
                                       Json& products);

}  // namespace mirel
