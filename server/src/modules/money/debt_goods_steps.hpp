#pragma once
// The goods-debt steps of documents: a sale completed with recall goods
// (needRecallInfo in its extraInfo) leaves the customer's goods debts (type
// 2), a received import order the shop's (type 1); cancelling the document
// removes its hand-backs and debts again, each removal followed by its
// recomputation, and raises at the end of the step the events through which
// other modules undo what the removed entries caused. Each step runs as a
// "DebtGoods" money step under the raising handler's lock and transaction;
// the events it raises run their listeners inside the step's savepoint.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// Events a goods-debt step raises at its end, in order.
using QueuedEvents = std::vector<ModuleEvent>;

// One entry {productId, amount (the item's quantity, null when absent), type,
// accessToWareHouse false, referFromId, referFromName, contactId, time, note}
// per entry of `items` (a needRecallInfo object), written and recomputed in
// order; the first error ends the writing (earlier entries stay).
Status write_debt_goods_for_items(DbConn& conn, const Json& items, std::int64_t type, const Json& refer_from_id,
                                  std::string_view refer_from_name, const Json& contact_id, const Json& time,
                                  std::string_view note, const Json& contact, std::string_view shop_id,
                                  std::string_view employee_id);

// The document's live entries of the type, newest created first.
Result<std::vector<Json>> find_document_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                                   const Json& refer_from_id, std::string_view refer_from_name,
                                                   std::int64_t type);

// Deletes the document's hand-backs of the type (22 or 11), each followed by
// its recomputation, queueing kCancelPayDebtGoodsMultiRecallData for a
// hand-back that lists recallItems and kCancelPayDebtGoodsData for the
// others.
Status cancel_document_debt_goods_recalls(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                          const Json& refer_from_id, std::string_view refer_from_name,
                                          std::int64_t type, const Json& contact, const Json& employee_id,
                                          std::string_view note, QueuedEvents& queue);

// Deletes the document's entries of the type, each followed by its
// recomputation; with `with_events`, queues kDeleteDebtGoods for each entry
// whose goods went through the stock (accessToWareHouse truthy).
Status delete_document_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                  const Json& refer_from_id, std::string_view refer_from_name, std::int64_t type,
                                  const Json& employee_id, const Json& contact, bool with_events, QueuedEvents& queue);

// Raises the queued events in order through the listener table (their
// products refreshed to the current active rows first) and empties the queue.
// A failed refresh ends the raising; the rest is dropped.
Status emit_queued_events(DbConn& conn, const Session& session, QueuedEvents& queue,
                          std::span<const EventListener> listeners = LISTENERS);

// ---- the pieces the hand-entry routes share with the steps ----

// Deletes the entry's DebtGoods row (by its debtGoodsId); the caller
// recomputes the chain.
Status delete_debt_goods_row(DbConn& conn, const Json& entry);

// The kDeleteDebtGoods payload {debtGoods, product, time (now), employeeId}.
Json deleted_debt_goods_payload(Json entry, Json product, const Json& employee_id);

// The kCancelPayDebtGoodsData payload of a hand-back without recallItems:
// {amount, customer, shopId, time (now), employeeId, type, product}.
Json canceled_pay_payload(const Json& entry, const Json& customer, std::string_view shop_id, const Json& employee_id,
                          Json product);

// The kCancelPayDebtGoodsMultiRecallData payload {customer, shopId, time
// (now), employeeId, type, mapProducts, note (only when given), debtGoods}.
Json canceled_multi_recall_payload(const Json& entry, const Json& customer, std::string_view shop_id,
                                   const Json& employee_id, Json map_products,
                                   std::optional<std::string_view> note = std::nullopt);

// The shop's active products named by the recall items, keyed by their
// productId text, in the store's order. With `check_stock`, a product that
// keeps stock (enableInventory truthy) and holds less than the itemQuantity
// of the first item naming it is PRODUCT_OUT_OF_STOCK (later items of the
// same product are not added). Store errors pass on.
Result<Json> recall_item_products(DbConn& conn, const Json& recall_items, std::string_view shop_id, bool check_stock);

// ---- "DebtGoods" steps ----
Status on_create_sell_order_debt_goods(DbConn& conn, const Session& session, const Json& payload);
Status on_change_status_sell_order_debt_goods(DbConn& conn, const Session& session, const Json& payload,
                                              std::span<const EventListener> listeners = LISTENERS);
Status on_change_status_import_order_debt_goods(DbConn& conn, const Session& session, const Json& payload,
                                                std::span<const EventListener> listeners = LISTENERS);

// Event -> "DebtGoods" step, for the money listener.
std::span<const MoneyStep> debt_goods_steps();

}  // namespace mirel
