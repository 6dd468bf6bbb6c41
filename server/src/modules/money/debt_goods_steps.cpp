/*
 * Keeps the goods debts that come from a sale or an import order in step with that order's status.
 * The event handlers read the order from the payload and, guided by a rule per kind of order,
 * either write one debt per product listed in needRecallInfo or remove what is stored under the
 * same order id and kind. Removal deletes rows at once but only queues the matching events, which
 * are raised after all the deletions have succeeded. Balances are recomputed after each row
 * written or deleted. The row deletion, payload builders and recall product lookup also serve the
 * removal of single entries by hand.
 */
#include "modules/money/debt_goods_steps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "modules/money/collect_product_ids.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/money/debt_goods_products.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

// Expects items as an object keyed by product id, so a product can occur only once; anything but
// an object writes nothing and succeeds. With {"P1": {"quantity": 3}, "P2": {"quantity": 1}} it
// stores two entries, of amounts 3 and 1. The first failed write ends the loop with the earlier
// products already stored, so undoing them is up to the caller.
Status write_debt_goods_for_items(DbConn& conn, const Json& items, std::int64_t type, const Json& refer_from_id,
                                  std::string_view refer_from_name, const Json& contact_id, const Json& time,
                                  std::string_view note, const Json& contact, std::string_view shop_id,
                                  std::string_view employee_id) {
  if (!items.is_object()) return {};
  for (const auto& [product_id, item] : items.items()) {
    Json entry = Json::object();
    entry["productId"] = product_id;
    entry["amount"] = field_or_null(item, "quantity");
    entry["type"] = type;
    // These debts are recorded as not taken into the stock. delete_document_debt_goods reads this
    // flag later and raises no kDeleteDebtGoods for an entry where it is false.
    entry["accessToWareHouse"] = false;
    entry["referFromId"] = refer_from_id;
    entry["referFromName"] = std::string(refer_from_name);
    entry["contactId"] = contact_id;
    entry["time"] = time;
    entry["note"] = std::string(note);
    auto stored = write_debt_goods(conn, std::move(entry), contact, shop_id, employee_id);
    if (!stored) return fail(stored.error());
    // Uses the stored row, because entry was moved into the write above.
    process_debt_goods_amount(conn, *stored);
  }
  return {};
}

// Finds the live entries of one type that an order gave rise to. The kind in referFromName is part
// of the match, so a sale and an import order with the same id would not pick up each other's
// debts. Entries no longer live are left out, and the cancellations below therefore leave them in
// the table.
Result<std::vector<Json>> find_document_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                                   const Json& refer_from_id, std::string_view refer_from_name,
                                                   std::int64_t type) {
  return select_rows(
      conn, "DebtGoods",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("contactId", contact_id),
                             StoreFilter::Eq("referFromId", refer_from_id),
                             StoreFilter::Eq("referFromName", std::string(refer_from_name)),
                             StoreFilter::Eq("aliveStatus", kAlive), StoreFilter::Eq("type", type)},
                 .order = {{"createdAt", true}}});
}

// Deletes by debtGoodsId alone, without a shop filter, so the entry must come from a lookup
// already limited to the shop. The caller's copy stays intact for the payload and the recompute.
Status delete_debt_goods_row(DbConn& conn, const Json& entry) {
  auto deleted = delete_rows(conn, "DebtGoods", {StoreFilter::Eq("debtGoodsId", field_or_null(entry, "debtGoodsId"))});
  if (!deleted) return fail(deleted.error());
  return {};
}

// Takes the entry by value so that a caller can hand over a copy it has changed, as
// delete_document_debt_goods does with Contact. The time is the moment of removal, not the time of
// the debt.
Json deleted_debt_goods_payload(Json entry, Json product, const Json& employee_id) {
  return Json{{"debtGoods", std::move(entry)},
              {"product", std::move(product)},
              {"time", format_now_iso()},
              {"employeeId", employee_id}};
}

// Describes a cancelled hand-back of a single product. It has no note of its own; the cancellation
// of an order adds one to the result.
Json canceled_pay_payload(const Json& entry, const Json& customer, std::string_view shop_id, const Json& employee_id,
                          Json product) {
  return Json{{"amount", field_or_null(entry, "amount")},
              {"customer", customer},
              {"shopId", std::string(shop_id)},
              {"time", format_now_iso()},
              {"employeeId", employee_id},
              {"type", field_or_null(entry, "type")},
              {"product", std::move(product)}};
}

// The note member is absent, not null, when no note is given, as in a cancellation by hand. The
// whole entry goes along because mapProducts holds only product rows, while the quantities handed
// back are in the entry's recallItems.
Json canceled_multi_recall_payload(const Json& entry, const Json& customer, std::string_view shop_id,
                                   const Json& employee_id, Json map_products, std::optional<std::string_view> note) {
  Json payload = {{"customer", customer},
                  {"shopId", std::string(shop_id)},
                  {"time", format_now_iso()},
                  {"employeeId", employee_id},
                  {"type", field_or_null(entry, "type")},
                  {"mapProducts", std::move(map_products)}};
  if (note) payload["note"] = std::string(*note);
  payload["debtGoods"] = entry;
  return payload;
}

// Loads the products named in the items and returns them keyed by product id; no products found
// gives an empty object. With check_stock, a product that keeps stock must hold the quantity about
// to leave it: 4 against a stock of 3 refuses the whole call, 3 against 3 passes. Nothing is
// written, so a refusal here needs no undoing of its own.
Result<Json> recall_item_products(DbConn& conn, const Json& recall_items, std::string_view shop_id, bool check_stock) {
  auto products = find_active_products_by_ids(conn, collect_product_ids(recall_items), shop_id);
  if (!products) return fail(products.error());
  Json map = Json::object();
  for (Json& row : *products) {
    if (check_stock && truthy_field(row, "enableInventory")) {
      const Json& id = field_or_null(row, "productId");
      const auto first = std::ranges::find_if(
          recall_items, [&](const Json& item) { return field_or_null(item, "productId") == id; });
      // A row without a matching item counts as quantity 0.
      const double quantity = first == recall_items.end() ? 0 : number_field(*first, "itemQuantity");
      if (quantity > number_field(row, "noInventory")) return fail_code("PRODUCT_OUT_OF_STOCK");
    }
    const std::string key = text_member(row, "productId");  // before the row is moved out
    map[key] = std::move(row);
  }
  return map;
}

namespace {

// Turns a product that is not found into a null value for the payload, so that a product no longer
// active does not stop an order's cancellation.
Result<Json> active_product_or_null(DbConn& conn, const Json& product_id) {
  auto product = find_active_product_by_id(conn, product_id);
  if (!product) return fail(product.error());
  return *product ? std::move(**product) : Json();
}

}  // namespace

// Deletes the order's hand-backs of one type and queues one event for each, since listeners must
// not act before the remaining deletions of the order are through. If a step fails, the queue may
// already hold events for rows deleted earlier; the caller has to drop it and not raise them.
Status cancel_document_debt_goods_recalls(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                          const Json& refer_from_id, std::string_view refer_from_name,
                                          std::int64_t type, const Json& contact, const Json& employee_id,
                                          std::string_view note, QueuedEvents& queue) {
  auto entries = find_document_debt_goods(conn, shop_id, contact_id, refer_from_id, refer_from_name, type);
  if (!entries) return fail(entries.error());
  for (const Json& entry : *entries) {
    if (auto st = delete_debt_goods_row(conn, entry); !st) return st;
    const Json& recalls = field_or_null(entry, "recallItems");
    if (recalls.is_array() && !recalls.empty()) {
      // The stock check is off here, so a product short of stock does not block the cancellation
      // of an order, unlike a cancellation by hand.
      auto products = recall_item_products(conn, recalls, shop_id, false);
      if (!products) return fail(products.error());
      queue.push_back({std::string(kCancelPayDebtGoodsMultiRecallData),
                       canceled_multi_recall_payload(entry, contact, shop_id, employee_id, std::move(*products), note)});
    } else {
      auto product = active_product_or_null(conn, field_or_null(entry, "productId"));
      if (!product) return fail(product.error());
      Json payload = canceled_pay_payload(entry, contact, shop_id, employee_id, std::move(*product));
      payload["note"] = std::string(note);
      queue.push_back({std::string(kCancelPayDebtGoodsData), std::move(payload)});
    }
    // Must follow the delete, so that the removed row no longer counts in the balances.
    process_debt_goods_amount(conn, entry);
  }
  return {};
}

// Deletes the order's debts of one type. An event is queued only when the caller asks for events
// and the entry had been taken into the stock; with with_events true, an entry whose
// accessToWareHouse is false is still deleted and recomputed, but silently.
Status delete_document_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                  const Json& refer_from_id, std::string_view refer_from_name, std::int64_t type,
                                  const Json& employee_id, const Json& contact, bool with_events, QueuedEvents& queue) {
  auto entries = find_document_debt_goods(conn, shop_id, contact_id, refer_from_id, refer_from_name, type);
  if (!entries) return fail(entries.error());
  for (const Json& entry : *entries) {
    const bool raises = with_events && truthy_field(entry, "accessToWareHouse");
    // Stays null and unused unless an event is due, which spares the product lookup for silent
    // entries.
    Json product;
    if (raises) {
      auto found = active_product_or_null(conn, field_or_null(entry, "productId"));
      if (!found) return fail(found.error());
      product = std::move(*found);
    }
    if (auto st = delete_debt_goods_row(conn, entry); !st) return st;
    process_debt_goods_amount(conn, entry);
    if (!raises) continue;
    // The entry is const in this loop, so the event gets a copy, with Contact set to the contact
    // the caller passed in.
    Json removed = entry;
    removed["Contact"] = contact;
    queue.push_back(
        {std::string(kDeleteDebtGoods), deleted_debt_goods_payload(std::move(removed), std::move(product), employee_id)});
  }
  return {};
}

Status emit_queued_events(DbConn& conn, const Session& session, QueuedEvents& queue,
                          std::span<const EventListener> listeners) {
  // The events are taken over before the first one is raised, so the caller's queue ends up empty
  // even when this returns early, and a second call cannot raise them again.
  QueuedEvents pending = std::move(queue);
  queue.clear();
  for (ModuleEvent& event : pending) {
    // Changes the payload in place, so it has to come before the emit. If it fails, events earlier
    // in the list have already been raised and the later ones never are.
    if (auto st = attach_products_to_map_products(conn, event.payload); !st) return st;
    emit_event_with(listeners, conn, session, event.name, event.payload);
  }
  return {};
}

namespace {

// The document a cancellation removes goods debts of.
struct GoodsDocument {
  std::string shop_id;
  Json contact_id;
  Json refer_from_id;
  // Only a view: the text must outlive this struct. The one place that builds it passes the kind
  // of a constexpr rule, which lives as long as the program.
  std::string_view refer_from_name;
};

// Hand-backs of `recall_type` (with their events), then the debts of
// `silent_type` (without), then those of `evented_type` (with kDeleteDebtGoods),
// then the queued events; each only after the one before succeeded.
Status cancel_document_goods(DbConn& conn, const Session& session, const GoodsDocument& doc, std::int64_t recall_type,
                             std::string_view note, std::int64_t silent_type, std::int64_t evented_type,
                             const Json& contact, const Json& employee, std::span<const EventListener> listeners) {
  // The queue is local, so when a deletion fails and the function returns, the events collected so
  // far vanish with it and no listener hears of a half-finished cancellation.
  QueuedEvents queue;
  if (auto st = cancel_document_debt_goods_recalls(conn, doc.shop_id, doc.contact_id, doc.refer_from_id,
                                                   doc.refer_from_name, recall_type, contact, employee, note, queue);
      !st)
    return st;
  if (auto st = delete_document_debt_goods(conn, doc.shop_id, doc.contact_id, doc.refer_from_id, doc.refer_from_name,
                                           silent_type, employee, contact, false, queue);
      !st)
    return st;
  if (auto st = delete_document_debt_goods(conn, doc.shop_id, doc.contact_id, doc.refer_from_id, doc.refer_from_name,
                                           evented_type, employee, contact, true, queue);
      !st)
    return st;
  return emit_queued_events(conn, session, queue, listeners);
}

// How a status change of a sale or an import order moves its goods debts.
struct GoodsStatusRule {
  const char* document_key;  // the payload member holding the document
  bool contact_in_payload;   // the contact id is the payload's (else the document's)
  std::string_view kind;
  std::int64_t cancel_from, cancel_to;  // the move that removes the goods debts
  std::int64_t write_from, write_to;    // the move that writes them
  std::int64_t debt_type;               // written; removed without events
  std::int64_t recall_type;             // hand-backs removed first
  std::int64_t evented_type;            // removed last, with kDeleteDebtGoods
  std::string_view cancel_note;
  std::string_view write_note;  // placeholders: the document's code, the contact's name
  bool code_is_warehouse_code;  // the document's code is its warehouseCode (else its order code)
};

// For a sale, going from delivering to completed writes debts of the contact. Going from completed
// to cancelled removes the contact's hand-backs first, then those debts, then the shop's own debts
// with their events. The contact id is read from the payload.
constexpr GoodsStatusRule kSaleGoodsRule{"order",
                                         true,
                                         kReferSellOrder,
                                         kOrderCompleted,
                                         kOrderCancelled,
                                         kOrderDelivering,
                                         kOrderCompleted,
                                         kContactOwesGoods,
                                         kContactReturnsGoods,
                                         kShopOwesGoods,
                                         "Hủy giao dịch thu hồi sản phẩm do hủy đơn hàng",
                                         "Cần thu hồi sản phẩm khi bán đơn hàng {} cho {}",
                                         false};
// The mirror image of the sale rule: receiving an ordered import writes debts of the shop, and
// cancelling a received one removes the shop's hand-backs, the shop's debts and then the contact's
// debts. The contact id is read from the order, and the note shows the warehouse code.
constexpr GoodsStatusRule kImportGoodsRule{"importOrder",
                                           false,
                                           kReferImportOrder,
                                           kImportReceived,
                                           kImportCancelled,
                                           kImportOrdered,
                                           kImportReceived,
                                           kShopOwesGoods,
                                           kShopReturnsGoods,
                                           kContactOwesGoods,
                                           "Hủy giao dịch thu hồi sản phẩm do hủy đơn nhập hàng",
                                           "Cần trả sản phẩm khi nhập đơn hàng {} cho {}",
                                           true};

std::string contact_display_name(const Json& contact) {
  return value_to_display_text(field_or_null(contact, "fullName"));
}

}  // namespace

// Covers a sale that is already completed when it is created and so never makes the move from
// delivering to completed that the status handler waits for. A sale created in another state
// writes nothing here.
Status on_create_sell_order_debt_goods(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  const Json& items = field_or_null(field_or_null(order, "extraInfo"), "needRecallInfo");
  if (integer_field(order, "statusOfOrder") != kOrderCompleted || !items.is_object()) return {};
  const Json& contact_id = field_or_null(order, "contactId");
  auto contact = contact_or_lookup(conn, field_or_null(payload, "customer"), contact_id);
  if (!contact) return fail(contact.error());
  // Takes the text from the sale rule, so debts read the same whether the sale was created
  // completed or became so later.
  const std::string note = fmt::format(fmt::runtime(kSaleGoodsRule.write_note), order_code_for_debt_goods(order),
                                       contact_display_name(*contact));
  // The debt takes its time and employee from the order; without an employeeId on the order, the
  // shop owner of the session stands in.
  return write_debt_goods_for_items(conn, items, kContactOwesGoods, field_or_null(order, "orderId"), kReferSellOrder,
                                    contact_id, field_or_null(order, "time"), note, *contact, session.shopId,
                                    text_member_or(order, "employeeId", session.ownerId));
}

namespace {

// Reacts to exactly two moves of the order, the cancelling and the writing one of the rule; other
// moves succeed without touching the book. For a sale, completed to cancelled enters the first
// branch and delivering to completed the second, while delivering to cancelled matches neither, as
// no debt was written by that move's starting point.
Status on_status_change_debt_goods(DbConn& conn, const Session& session, const Json& payload,
                                   const GoodsStatusRule& rule, std::span<const EventListener> listeners) {
  const Json& order = field_or_null(payload, rule.document_key);
  const Json& contact_id = field_or_null(rule.contact_in_payload ? payload : order, "contactId");
  auto contact = contact_or_lookup(conn, field_or_null(payload, "customer"), contact_id);
  if (!contact) return fail(contact.error());
  const Json& items = field_or_null(field_or_null(order, "extraInfo"), "needRecallInfo");
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  // Cancelling also depends on needRecallInfo: an order without it skips the removal altogether,
  // hand-backs included. Here a truthy value is enough because its contents are not read, while
  // writing needs an object to walk through.
  if (is_value_truthy(items) && from == rule.cancel_from && to == rule.cancel_to) {
    // These values must equal the ones the debts were written with below (order id, kind and
    // contact id), or the lookup finds nothing to remove.
    const GoodsDocument doc{session.shopId, contact_id, field_or_null(order, "orderId"), rule.kind};
    return cancel_document_goods(conn, session, doc, rule.recall_type, rule.cancel_note, rule.debt_type,
                                 rule.evented_type, *contact, field_or_null(payload, "employeeId"), listeners);
  }
  if (!items.is_object() || from != rule.write_from || to != rule.write_to) return {};
  // An import is shown by its warehouse code, a sale by the code from order_code_for_debt_goods.
  const std::string code = rule.code_is_warehouse_code ? value_to_display_text(field_or_null(order, "warehouseCode"))
                                                       : order_code_for_debt_goods(order);
  // The format string comes from the rule at run time, so the compiler does not check it. A rule's
  // note may use at most the two arguments given here, code first and name second; a third
  // placeholder would make fmt throw.
  const std::string note = fmt::format(fmt::runtime(rule.write_note), code, contact_display_name(*contact));
  if (auto st = write_debt_goods_for_items(conn, items, rule.debt_type, field_or_null(order, "orderId"), rule.kind,
                                           contact_id, field_or_null(payload, "time"), note, *contact, session.shopId,
                                           text_member_or(payload, "employeeId", session.ownerId));
      !st)
    return st;
  QueuedEvents none;
  return emit_queued_events(conn, session, none, listeners);
}

}  // namespace

Status on_change_status_sell_order_debt_goods(DbConn& conn, const Session& session, const Json& payload,
                                              std::span<const EventListener> listeners) {
  return on_status_change_debt_goods(conn, session, payload, kSaleGoodsRule, listeners);
}

Status on_change_status_import_order_debt_goods(DbConn& conn, const Session& session, const Json& payload,
                                                std::span<const EventListener> listeners) {
  return on_status_change_debt_goods(conn, session, payload, kImportGoodsRule, listeners);
}

namespace {

// Fits the handler to the signature of a MoneyStep. The pay-book changes are not used, and the
// listeners are left at their default.
Status change_status_sell_order_step(DbConn& conn, const Session& session, const Json& payload, PayBookChanges&) {
  return on_change_status_sell_order_debt_goods(conn, session, payload);
}
Status change_status_import_order_step(DbConn& conn, const Session& session, const Json& payload, PayBookChanges&) {
  return on_change_status_import_order_debt_goods(conn, session, payload);
}

// Ties each event to its handler. Creating an import order has no step here, so import debts are
// written only by a status change.
constexpr MoneyStep kDebtGoodsSteps[] = {
    {kCreateSellOrder, kDebtGoodsStep, payload_only_step<on_create_sell_order_debt_goods>},
    {kChangeStatusSellOrder, kDebtGoodsStep, change_status_sell_order_step},
    {kChangeStatusImportOrder, kDebtGoodsStep, change_status_import_order_step},
};

}  // namespace

// The span points at a constant array with static storage, so callers may keep it.
std::span<const MoneyStep> debt_goods_steps() { return kDebtGoodsSteps; }

}  // namespace mirel
