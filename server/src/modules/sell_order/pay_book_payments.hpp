#pragma once
// Payments made through the pay book, recorded on the documents whose debts
// they settled: sell and return orders and import orders and returns get an
// order payment, rent orders a cash-back record. Runs on the caller's
// connection, inside its transaction and under its lock (for the listener:
// inside the bus's savepoint); nothing here undoes a partial write, the
// caller rolls back.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The payload of a pay-book payment: shop (its shopId), time, typeOfMoneyId,
// employeeId, payForIds, mapPayBooks (id -> PayBooks row) and mapAmount (id ->
// amount). For each id of payForIds with a mapPayBooks row, by its
// referFromName: "Sell_Order" and "Return_Order" get an OrderPays row (payType
// 3, orderStatus 5) and more moneyPay on SellOrders; "Import_Order" and
// "Return_Import" the same with orderStatus 1 on ImportOrders; "Rent_Order"
// the amount as cash-back in the order's extraInfo (cashback, arrayCashback),
// returnLevel 0 when cash-back plus moneyComplete reaches needReturnMoney
// exactly (else 11) and moneyFromCustomer lowered by it. Then the money source
// joins the document's typeOfMoneyIds. Missing keys are no failure (empty
// texts, amount 0, null values passed on); the first store failure is
// returned and later ids are left alone.
Status pay_orders_from_pay_book(DbConn& conn, const Json& payload);

}  // namespace mirel
