#pragma once
// A rental is cancelled (PUT /rentOrder/processCancel/{id}, money handed
// back, and PUT /rentOrder/processCancelClean/{id}, its books removed): any
// status but rejected (3) and cancelled (6) becomes 6 on the order and every
// line, the money handed back is recorded on the order, and the goods that
// were out come back by the status the order had (rent_cancel_goods.hpp)
// through kProcessCancelRentOrder, whose listeners move the stock, book the
// refund, close the order's debt entry and undo the customer's figures.
#include <span>

#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "store/db.hpp"

namespace mirel {

// The bodies, cut down to these keys.
inline constexpr FieldRule kRentCancelRules[] = {{"typeOfMoneyId", FieldKind::Text, true, false},
                                                 {"moneyCancel", FieldKind::NonNegativeNumber, true, false},
                                                 {"note", FieldKind::Text, true, true}};
inline constexpr FieldRule kRentCancelCleanRules[] = {{"note", FieldKind::Text, false, true}};

// {time: the cancel time (now)}. Hands moneyCancel back from typeOfMoneyId:
// it is taken off moneyPay and moneyFromCustomer and kept in extraInfo
// (moneyCancel, mapTypeOfMoney.moneyCancel); the note is stored as sent.
// Refuses, in order: NOT_EXIST_ORDER (no rental of the shop of that id),
// NEW_STATUS_NOT_VALID (rejected or cancelled), INVALID_DATA (moneyCancel
// above moneyFromCustomer, both amounts in the message),
// CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM (a truthy extraInfo.returnOrderId:
// the return of its recalled goods; or, returned, a return of the rental in
// status 7: a cancelled return no longer holds it),
// NOT_EXIST_CUSTOMER (the contact row is gone),
// CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY (the order's debt entry shows a
// payment and the customer is active), not auth (no Shops row). Runs under
// the caller's lock and transaction, which commits only for an answer.
Result<Json> cancel_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request,
                               std::span<const EventListener> listeners = LISTENERS);

// The same with nothing handed back (0 from a null source, the note or the
// empty text, contextData.skipRefundOnCancel for the listeners) and without
// the money refusal; after the event, unless the debt entry shows a payment,
// the order's cash-book entries (their money undone on the sources) and
// pay-book entries are removed (rent_cancel_books.hpp).
Result<Json> cancel_rent_order_clean(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                     std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
