#pragma once
// Cash-book entries of rent orders (referFromName "Rent_Order"): the deposit
// taken at creation, the money taken at pickup, and the settlement at
// completion or cancellation, each followed by its money-source move. The
// employee is the order's employeeId text, else the session's owner.
// "CashBook" steps under the raising handler's lock and transaction.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// Writes one entry of the rent order {contactId, time, amount, type, note,
// classifyId, typeOfMoneyId, referFromId = orderId, "Rent_Order"} through
// write_cash_book. Tests no amount.
Result<Json> write_rent_order_cash_book(DbConn& conn, const Json& shop, const Json& order, const Json& time,
                                        double amount, std::int64_t type, std::string_view note,
                                        std::string_view category, const Json& type_of_money_id,
                                        std::string_view employee_id);

// kCreateRentOrder: the deposit of a booking (none for orderType 1).
Status write_rent_order_create_cash_books(DbConn& conn, const Session& session, const Json& payload);
// kProcessPickupRentOrder: the money taken when the goods are picked up.
Status write_rent_pickup_cash_book(DbConn& conn, const Session& session, const Json& payload);
// kProcessCompleteRentOrder: the deposit given back (needReturnMoney
// above 0) or the money collected.
Status on_complete_rent_order_cash_book(DbConn& conn, const Session& session, const Json& payload);
// kProcessCancelRentOrder: the refund (unless skipRefundOnCancel), then
// the cash entries of the payments of debts the event deleted.
Status on_cancel_rent_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                       PayBookChanges& changes);

// Event -> "CashBook" step of rent orders, for the money listener.
std::span<const MoneyStep> rent_cash_steps();

}  // namespace mirel
