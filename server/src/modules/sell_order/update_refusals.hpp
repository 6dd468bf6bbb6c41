#pragma once
// The refusals of an order edit, in the order they answer: an edit may never
// break money or goods already booked against the order. Runs under the
// caller's lock and inside its transaction; writes nothing.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/sell_order/update_records.hpp"
#include "store/db.hpp"

namespace mirel {

// Loads what the edit works on into `edit` (stored order, customers, shop;
// the body's kindOfOrder and metaInfo from its first line) and refuses, first
// failure answering: NOT_EXIST_ORDER; an order from a workbook; a missing new
// or old customer (NOT_EXIST_CUSTOMER); kept excess money; a live counter
// debt offset; money taken from debt; no shop (not auth); a cancelled order
// or a received one the shop locks (STATUS_INVALID_UPDATE); a return
// (UPDATE_ORDER_HAS_RETURN); another order kind; the refund rule; a paid debt
// entry; a received order owing recalls; the payment time rule; a treatment.
// edit.body, lines, orderId, contactId and refundData are filled already.
Status load_and_check_sell_order_edit(DbConn& conn, const Session& session, SellOrderEdit& edit);

// Only when the stored moneyPay is above the new netAmount: a missing
// refundData, a refund above what was paid too much, or a refund without a
// type of money, each with its INVALID_DATA message (amounts by
// money_text).
Status check_refund_rule(const Json& stored, const Json& body);

// Moving the order later than more than one of its payments
// (CAN_NOT_UPDATE_WHEN_TIME_GREAT_THAN_TIME_PAY); unreadable times count 0.
Status check_payment_time_rule(const Json& stored, const Json& body);

}  // namespace mirel
