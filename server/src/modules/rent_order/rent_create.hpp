#pragma once
// Making a rental (POST /rentOrder/create): booked ahead (orderType 3,
// status 2, a deposit may hold the dates) or handed over at once
// (orderType 1, status 4, the money taken at pickup). The body is checked
// like a sale's (times, exact amounts, campaigns, points, stock), the order
// and its lines are written, and kCreateRentOrder (for a handover also
// kProcessPickupRentOrder) is raised, all in the caller's one transaction;
// the listeners book the money, the stock and the customer's figures.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// A create body that passed the rent body rules.
struct CreateRentOrderRequest {
  Json body;                // only the keys the rules name, SellLines taken out
  std::vector<Json> lines;  // at most 100 checked lines
  // The client's id of the request: names the order, so a repeat is answered
  // with it. None when absent, empty or blank (a random id, no replay).
  std::optional<std::string> clientRequestId;
};

// validate_rent_order_body for a creation; every refusal is "validate". No
// store is read.
Result<CreateRentOrderRequest> read_create_rent_order_request(Json& body);

// {order: the stored row with SellLines (each with its Product) and
// Contact}; for a repeated clientRequestId {order: the stored order's lite
// detail}, nothing written and no event raised. The clock is read once.
// Refusals in the order they can arise: validate (the clientRequestId names
// an order that is no rental), NOT_EXIST_CUSTOMER, not auth (no
// Shops row), INVALID_DATA (orderType 2; an order time more than 10 minutes
// ahead unless booked ahead with a pickup not before it),
// TIME_PICKUP_RENT_NOT_VALID, TIME_COMPLETE_RENT_NOT_VALID, validate (no
// extraInfo object), NOT_EXIST_PRODUCT, the campaign codes,
// REDEEM_DATA_NOT_VALID, the amount codes (check_order_amounts: a rent body
// holds no moneyVat and no line metaInfo), a stock shortage of a handover.
// Runs under the caller's lock and transaction, which commits only for a
// payload; the listeners of the events are `listeners`.
OrderResult create_rent_order(DbConn& conn, const Session& session, const CreateRentOrderRequest& request,
                              std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
