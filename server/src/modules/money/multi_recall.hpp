#pragma once
// Multi-recall of goods (POST /debtGoods/processMultiRecall): one request
// books the goods a contact hands back (type 2, entries of type 22) or the
// shop gives back (type 1, entries of type 11) for several products, each
// against the contact's goods balance of that product. Replacement goods
// count after the product's own; whatever exceeds the balance is booked the
// other way (type 1 for a type-2 recall, 2 for a type-1 one), through the
// stock. Every product is planned (multi_recall_plan.hpp) and every guard
// passed before the first write.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked body {contactId, employeeId, type (2 or 1), note, time,
// orderId, multiRecallInfo}, keys in that order. "validate" for a broken
// rule, for a multiRecallInfo value that is no object with a list
// `recallItems` of objects, and for an item quantity that reads as a number
// beyond kMaxAmount in magnitude or not finite. No database.
Result<Json> check_multi_recall_body(const Json& body);

// Books the checked body under the caller's lock and transaction. Refuses,
// in this order and before writing anything:
// - INVALID_DATA when orderId names a sale of the shop with a live counter
//   debt offset that is not completed or whose offset was cancelled, or that
//   belongs to another contact or is recalled with type 1;
// - INVALID_DATA when a product key has no live latest goods-debt entry of
//   the contact (the first such key);
// - not-auth when the session's shop has no row; NOT_EXIST_CUSTOMER when the
//   contact is no active contact of the shop;
// - PRODUCT_OUT_OF_STOCK (type 1) when an item asks more than the stock of a
//   stock-tracked product.
// Then per product, in key order: the hand-back entry (when something is
// covered) with kPayDebtGoodsMultiRecall, then one excess entry per excess
// item with kCreateDebtGoods (NOT_EXIST_PRODUCT for an inactive or missing
// product: the caller's roll-back takes back what was written before);
// balances recomputed after each entry. Entry times run base + 0, 1, ... ms:
// the plans first, then the excess entries. Ends with kProcessMultiRecall and
// gives an empty object.
Result<Json> process_multi_recall(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel
