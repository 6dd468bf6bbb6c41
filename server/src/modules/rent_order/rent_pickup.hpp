#pragma once
// The customer collects a booked rental (PUT /rentOrder/processPickup/{id}):
// status 2 -> 4, a payment may be taken, the lines' costs and profits are
// set and the goods leave stock through kProcessPickupRentOrder, whose
// listeners move the stock, book the payment and the customer's figures.
#include <span>

#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// The pickup body, cut down to these keys. depositWarrant only raises the
// most that may be paid now; localStartTimeOfDate is checked, not used.
inline constexpr FieldRule kRentPickupRules[] = {{"typeOfMoneyId", FieldKind::Text, true, false},
                                                 {"moneyFromCustomer", FieldKind::NonNegativeNumber, true, false},
                                                 {"note", FieldKind::Text, true, true},
                                                 {"noteImages", FieldKind::List, false, false},
                                                 {"depositWarrant", FieldKind::NonNegativeNumber, true, false},
                                                 {"localStartTimeOfDate", FieldKind::Time, true, false},
                                                 {"time", FieldKind::NotFutureTimeWithMessage, false, false}};

// {time: the pickup time}. Refuses, in order: NOT_EXIST_ORDER (no rental of
// the shop of that id), not auth, NEW_STATUS_NOT_VALID (not 2),
// TIME_PICKUP_RENT_NOT_VALID (before the booking's status time),
// INVALID_DATA (a payment above netAmount + depositWarrant - deposits),
// NOT_EXIST_CUSTOMER, NOT_EXIST_PRODUCT, a stock shortage. Runs under the
// caller's lock and transaction, which commits only for a payload.
OrderResult process_rent_pickup(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
