#pragma once
// The goods of a rental come back (PUT /rentOrder/processComplete/{id}):
// status 4 -> 5 for rentals without recall or reduced-value goods. The
// final fee and discount set the net amount anew, the money still owed
// either way is settled, the amounts are spread over the lines again and
// the goods return to stock through kProcessCompleteRentOrder, whose
// listeners move the stock, book the money and the customer's figures.
#include <span>

#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "modules/orders/order_result.hpp"
#include "store/db.hpp"

namespace mirel {

// The completion body, cut down to these keys. localEndTimeOfDate is
// checked, not used; a discount that is no object stands for no discount.
inline constexpr FieldRule kRentCompleteRules[] = {{"typeOfMoneyId", FieldKind::Text, true, false},
                                                   {"employeeId", FieldKind::Text, false, true},
                                                   {"moneyComplete", FieldKind::NonNegativeNumber, true, false},
                                                   {"note", FieldKind::Text, true, true},
                                                   {"noteImages", FieldKind::List, false, false},
                                                   {"otherFee", FieldKind::NonNegativeNumber, true, false},
                                                   {"localEndTimeOfDate", FieldKind::Time, true, false},
                                                   {"time", FieldKind::NotFutureTimeWithMessage, false, false},
                                                   {"discount", FieldKind::Object, false, false}};

// {time: the completion time}. With t the money owed back to the customer
// ((paid - fee) - (net - change of discount); below 0 the customer owes),
// refuses, in order: NOT_EXIST_ORDER (no rental of the shop of that id),
// not auth, NEW_STATUS_NOT_VALID (not 4), INVALID_DATA (a recall or
// reduced-value line: that road is the completion with recall),
// TIME_COMPLETE_RENT_NOT_VALID (before the pickup), INVALID_DATA (more than
// t handed back, or, when t is not above 0, anything but exactly -t
// collected), NOT_EXIST_PRODUCT, a stock shortage (a floor still broken
// after the return). A missing customer is no refusal. Runs under the
// caller's lock and transaction, which commits only for a payload.
OrderResult complete_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
