#pragma once
// Taking goods back from a customer (POST /returnOrder/create): the body
// checked field by field, then, in the caller's one transaction, the return
// of a sold order or a free return priced, an optional counter offset of
// the refund against the customer's debt checked, the return stored with
// its lines and refund payment, the offset booked and kCreateReturnOrder
// raised.
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// A return body that passed its field and line rules.
struct ReturnOrderRequest {
  Json body;                // only the keys the rules name, SellLines taken out
  std::vector<Json> lines;  // 0 to 100 checked lines, each with a quantity above 0
};

// The return's field rules and line rules ("validate"; a time 10 minutes
// or more ahead carries its message); a line quantity not above 0 is
// "validate" too, and a refund above the return's netAmount is
// MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT. No store is read.
Result<ReturnOrderRequest> read_return_order_request(Json& body);

// {returnOrder: the stored row with SellLines (each with its Product) and
// Contact (its debts after the return)}. Refusals: not auth (no shop row),
// those of prepare_sold_order_return / prepare_free_return, and those of the
// counter offset (INVALID_DATA). Runs under the caller's lock and
// transaction, which commits only on success; the listeners of the event
// are `listeners`.
Result<Json> create_return_order(DbConn& conn, const Session& session, const ReturnOrderRequest& request,
                                 std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
