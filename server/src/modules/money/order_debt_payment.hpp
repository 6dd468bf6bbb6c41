#pragma once
// Money paid on a document that already has a debt entry: a payment entry
// (type 22 when the customer pays the shop, 11 when the shop pays out) that
// pays the debt through payForIds and mapAmount, with the debt's paid and
// remain moved. Under the raising handler's lock and transaction.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// Records `amount` paid on the debt entry `debt` (nothing when it is not an
// object). Refuses with AMOUNT_INVALID, writing nothing and one line
// "assertPaymentAmount AMOUNT_INVALID {shopId} {contactId} amount {A} remain
// {remain}" to standard error, an amount (rounded to six decimals) below 0 or
// above the debt's remain. The debt stays live also when paid off. The kind
// decides type and note: "Sell_Order" 22, "Import_Order" and "Return_Order"
// 11, anything else a rental's deposit given back (11, "Rent_Order"); the
// note is the partial form when amount < amount_needed.
Status write_order_debt_payment(DbConn& conn, std::string_view refer_from_name, const Json& contact,
                                std::string_view employee_id, std::string_view shop_id, const Json& time,
                                const Json& refer_from_id, const Json& type_of_money_id, double amount,
                                double amount_needed, std::string_view code, const Json& debt);

// ---- "PayBook" steps ----
// A payment on a sale (completed), a received import order or a return.
Status on_pay_order_pay_book(DbConn& conn, const Session& session, const Json& payload);
// A rental's deposit given back as cash-back, paying the rental's live debt.
Status on_cashback_pay_book(DbConn& conn, const Session& session, const Json& payload);

// Event -> "PayBook" step of order payments, for the money listener.
std::span<const MoneyStep> order_debt_payment_steps();

}  // namespace mirel
