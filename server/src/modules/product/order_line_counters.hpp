#pragma once
// What a new order's lines move in their products' counters, as one step
// that the product listener takes for a new sell order and that the
// past-sales import takes for each order it writes, so both count alike.
#include <cstdint>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Adds each line's quantity (in the unit of the line's own row, no ratio
// conversion) to the counter the order's status keeps: confirmed ->
// noReservation, delivering -> noDelivering, any other status but waiting
// -> noSold (a waiting order moves nothing). One statement per line, in line
// order; a product on two lines is counted twice. `lines` is a JSON list of
// lines (anything else counts as none). Moves no stock. Runs under the
// caller's lock and transaction; the first store error is returned.
Status count_new_order_lines(DbConn& conn, std::int64_t status, const Json& lines);

}  // namespace mirel
