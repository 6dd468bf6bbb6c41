#pragma once
// Goods-debt entries taken out of the book by hand: a debt (type 1 or 2) is
// deleted (DELETE /debtGoods/delete), a hand-back (type 11 or 22) cancelled
// (DELETE /debtGoods/cancelPayData). Both remove the row, recompute the
// contact's and the product's goods-debt balances themselves and raise the
// event through which the product and warehouse listeners (and, for a
// multi-recall hand-back, the sell-order and import/export listeners) undo
// the entry's other effects. Under the caller's lock and transaction; a
// refusal leaves the caller to roll back.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked body {debtGoodsId} of both routes.
Result<Json> check_debt_goods_id_body(const Json& body);

// Deletes a live debt entry of the shop. Refuses, in order: NOT_EXIST_DEBT
// (no entry, or a hand-back), NO_ACTION_PAYBOOK_DIE (not live),
// CAN_NOT_DELETE_PAYBOOK_HAS_HISTORY (a payment history), and
// PRODUCT_OUT_OF_STOCK when the entry brought goods into the stock (type 1
// with accessToWareHouse) and its active product, keeping stock, now holds
// less than its amount. Recomputes, then raises kDeleteDebtGoods {debtGoods
// (as loaded), product (or null), time, employeeId}. Gives {customer}: the
// contact, active or not, or null.
Result<Json> delete_debt_goods_entry(DbConn& conn, const Session& session, const Json& body,
                                     std::span<const EventListener> listeners = LISTENERS);

// Cancels a live hand-back of the shop. Refuses, in order: NOT_EXIST_DEBT
// (no entry, or a debt), NO_ACTION_PAYBOOK_DIE, NOT_EXIST_CUSTOMER (the
// contact is not active), and PRODUCT_OUT_OF_STOCK for a hand-back by the
// contact (type 22) whose goods the stock no longer holds: per product of
// its recallItems the first item's quantity, or without items its amount.
// Raises kCancelPayDebtGoodsMultiRecallData {customer, shopId, time,
// employeeId, type, mapProducts, debtGoods} when the entry lists
// recallItems, else kCancelPayDebtGoodsData {amount, customer, shopId, time,
// employeeId, type, product}, then recomputes. Gives {}.
Result<Json> cancel_debt_goods_hand_back(DbConn& conn, const Session& session, const Json& body,
                                         std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
