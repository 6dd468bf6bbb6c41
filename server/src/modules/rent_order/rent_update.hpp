#pragma once
// Editing a booking whose deposit is held (PUT /rentOrder/update): the
// client sends the whole order as it should now be; it is checked as
// strictly as a new one, its lines are replaced, the derived figures are
// worked out again and kUpdateRentOrder is raised, all in the caller's one
// transaction. The payment lists are never taken from the request.
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// An update body that passed the rent body rules (with orderId).
struct UpdateRentOrderRequest {
  Json body;                // only the keys the rules name, SellLines taken out
  std::vector<Json> lines;  // at most 100 checked lines
};

// validate_rent_order_body for an update; every refusal is "validate".
Result<UpdateRentOrderRequest> read_update_rent_order_request(Json& body);

// {order: the stored order with the changes put over it, Contact the
// customer and SellLines the new lines, each with its Product}. Kept from
// the stored order: its id and codes, its payment lists (only rentDays of
// extraInfo comes from the request; the totals are rebuilt against the new
// netAmount), the statusActors of metaInfo, and, without a request time,
// changeStatusTime, trackingTime and the lines' times. A change of customer
// moves noPreOrder (-1 the old, +1 the new) and the order's deposit receipt
// to the new customer. Refusals in order: NOT_EXIST_ORDER (none of the shop,
// or not a rental), NOT_EXIST_CUSTOMER (the new, then on a change the old
// one), INVALID_DATA (a change of customer with points redeemed; status not
// 2), not auth, the time rules, NOT_EXIST_PRODUCT, the campaign, redemption
// and amount codes. Runs under the caller's lock and transaction; the
// listeners of the event are `listeners`.
Result<Json> update_rent_order(DbConn& conn, const Session& session, const UpdateRentOrderRequest& request,
                               std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
