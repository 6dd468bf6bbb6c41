#pragma once
// Goods-debt entries recorded by hand: create (POST /debtGoods/create) and
// update of the note (PUT /debtGoods/update). The checks run before the
// lock; the operations run under the caller's lock and transaction, raise
// their event through `listeners` and recompute the contact's and the
// product's goods-debt balances themselves (the money listener does not
// follow these events). A refusal leaves the caller to roll back.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked create body {note, noteImages, amount, contactId, productId,
// accessToWareHouse, time, type (2 or 1)} with the values as sent:
// "validate" for a failed rule, AMOUNT_INVALID for an amount of 0.
Result<Json> check_create_debt_goods_body(const Json& body);
// Writes the entry for the shop's active contact and an active product.
// Refuses, in order: not auth (the session's shop has no row),
// NOT_EXIST_MEMBER, NOT_EXIST_PRODUCT, and PRODUCT_OUT_OF_STOCK when goods
// lent from the stock (type 2 with accessToWareHouse) exceed the product's
// noInventory (its enableInventory is not consulted). Raises
// kCreateDebtGoods {debtGoods, shop, customer, employeeId, product}, then
// recomputes. Gives {debtGoods (as inserted), customer (read after the
// event, before the recomputation; null when gone)}.
Result<Json> create_debt_goods_entry(DbConn& conn, const Session& session, const Json& body,
                                     std::span<const EventListener> listeners = LISTENERS);

// The checked update body {debtGoodsId, note, noteImages}.
Result<Json> check_update_debt_goods_body(const Json& body);
// Changes the note and note images of a debt entry (type 1 or 2) in any
// aliveStatus and rebuilds its search text, which keeps the old note's
// words when the new note is null or empty. NOT_EXIST_DEBT for no entry of
// the shop or a hand-back. Raises nothing. Gives {customer} (the contact,
// active or not, read before the recomputation; null when gone).
Result<Json> update_debt_goods_entry(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
