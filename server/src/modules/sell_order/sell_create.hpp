#pragma once
// Ringing up a new sale or repair (POST /sellOrder/create): the body checked
// field by field, a repeated request answered with its first order, then the
// order derived, written with its lines and first payment, its desk freed
// and kCreateSellOrder raised, all in the caller's one transaction.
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

// A create body that passed its field and line rules.
struct CreateSellOrderRequest {
  Json body;                // only the keys the rules name, SellLines taken out; the
                            // settlement keys (kSettlementRequestKeys) still in it
  std::vector<Json> lines;  // 1 to 100 checked lines
  // The client's id of the request: names the order, so a repeat is answered
  // with it. None when absent, empty or blank (a random id, no replay).
  std::optional<std::string> clientRequestId;
};

// The create's field rules (the base order rules without enableDelivery,
// then the 12 create keys), the delivery address rule and the line rules;
// every refusal is "validate" (a time 10 minutes or more ahead carries its
// message). No store is read.
Result<CreateSellOrderRequest> read_create_sell_order_request(Json& body);

// The order of a request: {order: the stored row with SellLines (each with
// its Product) and Contact}; for a repeated clientRequestId the stored order
// detail, nothing written. With keepExcessAsDebt or debtOffsetAmount the
// kept excess or the counter offset is booked after the insert (see
// sale_settlement.hpp), the event's contextData says so and the answered
// order shows it. Refusals in the order they can arise: validate (the
// clientRequestId names a rental or a return), INVALID_DATA (a
// replayed order's pending kept cash, or a replay asking for an offset the
// order lacks), DESK_CONFLICT_DATA, NOT_EXIST_CUSTOMER, NOT_EXIST_PRODUCT,
// the campaign and redemption codes, the amount codes,
// TREATMENT_ONLY_ACCEPT_AT_SHOP, a stock shortage, the INVALID_DATA of the
// kept excess and of the offset. Runs
// under the caller's lock and transaction, which commits only for a payload;
// the listeners of the event are `listeners`.
OrderResult create_sell_order(DbConn& conn, const Session& session, const CreateSellOrderRequest& request,
                              std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
