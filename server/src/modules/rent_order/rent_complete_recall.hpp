#pragma once
// The goods of a rental come back with recall goods among them
// (PUT /rentOrder/processCompleteWithRecall/{id}): status 4 -> 5 for
// rentals holding a recall carrier, reduced-value goods or goods linked to
// a container. The money still owed either way is settled against the
// moneyComplete handed over now; goods the customer brings back in excess
// (recalls) become an "HT-" return order raised as kCreateReturnOrder; the
// rest comes back through kProcessCompleteRentOrder with each recall
// carrier's recall product in its place and reduced-value and contained
// goods left out.
#include <span>

#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "store/db.hpp"

namespace mirel {

// The body, cut down to these keys. localEndTimeOfDate is checked, not
// used; recalls may be empty, each item follows kRecallItemRules.
inline constexpr FieldRule kRentCompleteRecallRules[] = {
    {"typeOfMoneyId", FieldKind::Text, true, false},
    {"employeeId", FieldKind::Text, false, true},
    {"moneyComplete", FieldKind::NonNegativeNumber, true, false},
    {"note", FieldKind::Text, true, true},
    {"noteImages", FieldKind::List, false, false},
    {"otherFee", FieldKind::NonNegativeNumber, true, false},
    {"localEndTimeOfDate", FieldKind::Time, true, false},
    {"time", FieldKind::NotFutureTimeWithMessage, false, false},
    {"recalls", FieldKind::ObjectList, true, false}};

// {time: the completion time}. With rv the recall items' worth and t =
// ((rv + paid) - fee) - net the money owed back to the customer (below 0:
// owed by the customer), refuses, in order: validate (a recall item without
// itemQuantity or price, or breaking its rules, or a quantity not above 0),
// NOT_EXIST_ORDER (no rental of the shop of that id), not auth,
// NEW_STATUS_NOT_VALID (not 4), INVALID_DATA (no recall, reduced-value or
// container line: that road is the plain completion),
// TIME_COMPLETE_RENT_NOT_VALID (before the pickup), INVALID_DATA (more
// than t handed back, t beyond what was paid, or more than -t collected),
// NOT_EXIST_PRODUCT (a recalled or rented product gone), INVALID_DATA (a
// recall carrier without its line). Raises kCreateReturnOrder (when recalls
// is not empty) before kProcessCompleteRentOrder, whose stock-in changes
// are worked out after the return's listeners ran. Runs under the caller's
// lock and transaction, which commits only on success.
Result<Json> complete_rent_with_recall(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                       std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
