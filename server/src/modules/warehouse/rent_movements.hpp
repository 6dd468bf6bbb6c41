#pragma once
// Stock movements of rentals (referFromName "Sell_Order"): goods picked up
// (kind 71), back when the rental completes (72) or is cancelled (73). Each
// runs under the caller's lock, inside the listener's savepoint, and gives
// success or the writer's first error.
#include <cstdint>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/warehouse/stock_change.hpp"
#include "store/db.hpp"

namespace mirel {

// Process_Pickup_Rent_Order: the records as magnitudes, goods out.
Status write_rent_pickup_movement(DbConn& conn, const Json& payload);

// The goods of a rental coming back (action 72 completed, 73 cancelled) as
// one goods-in voucher; its contact is the order's Contact.
struct RentReturn {
  const Json& order;
  const Json& products;
  std::string shopId;
  Json employeeId;
  Json time;
  std::int64_t action = 0;
};
Status write_rent_return_movement(DbConn& conn, const RentReturn& rent, const StockChangeEntries& entries);

// Process_Cancel_Rent_Order: a renting order (4) gives all its goods back; a
// returned one (5) its rises back in, then its falls out; others nothing.
Status write_rent_cancel_movements(DbConn& conn, const Json& payload);

// Process_Complete_Rent_Order: write_rent_return_movement with action 72.
Status write_rent_complete_movement(DbConn& conn, const Json& payload);

}  // namespace mirel
