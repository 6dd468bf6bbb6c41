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

// The payload of a cancelled pay-book payment: payBook (its payForIds,
// mapAmount and time), mapRelatePayBook (id -> the settled debt's PayBooks
// row) and, optionally, orderPaysToCancel (id -> {payment, payments}, as
// check_order_pays_match_pay_books gives; used only when it is an object,
// else that check runs here and its INVALID_DATA refusal is returned with
// nothing written). First, for each settled debt of a sell, return or import
// document with a match: the matched OrderPays row is deleted, its amount
// leaves the document's moneyPay and typeOfMoneyIds becomes the types of the
// other listed payments above 0. Then, for each debt of a rent order of the
// debt's shopId: the arrayCashback records of the payment's time go, the
// amount leaves cashback and returns to moneyFromCustomer, and returnLevel
// is 10 when cashback reaches exactly 0 (else 11). The first failure is
// returned; what was written before it is the caller's to roll back.
Status cancel_order_pays_of_pay_book(DbConn& conn, const Json& payload);

}  // namespace mirel
