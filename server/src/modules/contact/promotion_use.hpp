#pragma once
// countUsedPromotion of a contact: per promotion id, how many of its orders
// use the promotion. Counts rise when an order using a promotion is made,
// restored from cancellation or moved to the contact; they fall when such an
// order is cancelled or moved away, never below 0 by a cancellation. A count
// is never removed from the map.
//
// Run under the raising handler's lock, inside the bus's savepoint; store
// errors are handed back unchanged.
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// A copy of the contact's countUsedPromotion when it is an object, else {}.
Json promotion_map_of(const Json& contact);
// The key's count plus 1 (read as a number, missing 0).
void raise_map_count(Json& map, const std::string& key);
// The key's count minus 1 when it reads as a number other than 0 (texts are
// parsed; unreadable texts, null, lists and objects count as absent; true
// is 1); gives whether it was lowered.
bool decrement_map_count(Json& map, const std::string& key);

// An order entering (count -1, only from a count other than 0) or leaving
// (count +1) the cancelled status 6, for its promotionId.
Status adjust_promotion_use_on_status_change(DbConn& conn, const Json& order, std::int64_t old_status,
                                             std::int64_t new_status, const Json& contact);
// An edited order: the old promotion's count goes down and the new one's up,
// on one contact (one write, none when nothing changed) or from the old
// customer (when given, and only from a count other than 0) to the new.
Status move_promotion_use_on_order_update(DbConn& conn, const Json& old_order, const Json& new_order,
                                          const Json& new_contact, const Json* old_contact);

}  // namespace mirel
