/*
 * Keeps sell orders, and the import documents of merged contacts, in step with events raised by
 * other modules. The entry point looks the event name up in a table and runs the one step listed
 * for it on the caller's connection. Steps read what they need from the payload and either write
 * rows directly or pass the work to the payment, recall, debt-clearing and contact helpers. A step
 * made of several writes stops at its first failure and returns it, leaving the caller to undo the
 * earlier ones.
 */
#include "modules/sell_order/listener.hpp"

#include <array>
#include <string>
#include <utility>

#include "modules/events/contact.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/import_export/contact_documents.hpp"
#include "modules/orders/store.hpp"
#include "modules/sell_order/contact_refresh.hpp"
#include "modules/sell_order/debt_clearing.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/multi_recall_cancel.hpp"
#include "modules/sell_order/pay_book_payments.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

using EventStep = Status (*)(DbConn&, const Json& payload);

// The goods-debt type of a multi-recall made against a sell order.
constexpr double kSellOrderRecallType = 2;

// Only a store failure is an error; a contact without rows in the table is a normal case and
// counts as done.
Status move_contact_rows(DbConn& conn, std::string_view table, const std::string& from, const std::string& to,
                         const std::string& shop_id) {
  auto moved = update_rows(conn, table, Json{{"contactId", to}},
                           {StoreFilter::Eq("contactId", from), StoreFilter::Eq("shopId", shop_id)});
  if (!moved) return fail(moved.error());
  return {};
}

// The merged-away contact's documents move to the remaining contact (its
// import documents through their owner), whose order search texts are
// rebuilt right after the orders moved.
Status merge_contacts(DbConn& conn, const Json& payload) {
  const Json from = object_field_or_empty(payload, "fromContact");
  const Json to = object_field_or_empty(payload, "toContact");
  const std::string shop_id = read_string_field(payload, "shopId");
  const std::string from_id = read_string_field(from, "contactId");
  const std::string to_id = read_string_field(to, "contactId");
  // Both order tables have to move before the refresh, which finds orders by the remaining
  // contact's id: run earlier, it would miss the ones still under the old id. The line tables hold
  // none of the texts it rebuilds, so they can follow.
  if (auto done = move_import_orders_to_contact(conn, from_id, to_id, shop_id); !done) return done;
  if (auto done = move_contact_rows(conn, "SellOrders", from_id, to_id, shop_id); !done) return done;
  if (auto done = refresh_orders_contact_info(conn, to_id, to); !done) return done;
  if (auto done = move_contact_rows(conn, "SellLines", from_id, to_id, shop_id); !done) return done;
  return move_import_lines_to_contact(conn, from_id, to_id, shop_id);
}

// Whether the edit changes a contact field that order search texts hold.
bool touches_search_texts(const Json& customer, const Json& body) {
  // Only keys present in the edit count. A stored fullName "A" edited to "B" gives true, an edit
  // holding just a note gives false, and a key the stored customer lacks counts as changed.
  for (const char* key : {"phone", "extraPhones", "fullName"}) {
    const Json* edited = member_of(body, key);
    if (edited == nullptr) continue;
    const Json* stored = member_of(customer, key);
    if (stored == nullptr || *stored != *edited) return true;
  }
  return false;
}

Status refresh_edited_customer(DbConn& conn, const Json& payload) {
  const Json customer = object_field_or_empty(payload, "customer");
  const Json body = object_field_or_empty(payload, "body");
  // Rebuilding rewrites every order of the contact, so an edit that leaves the searched fields
  // alone ends here.
  if (!touches_search_texts(customer, body)) return {};
  // The edit may hold only the changed field, so it is laid over the stored customer. A phone edit
  // alone would otherwise rebuild the texts without the full name.
  return refresh_orders_contact_info(conn, read_string_field(customer, "contactId"),
                                     merge_object_fields(&customer, body));
}

// The latest multi-recall state the goods-debt module computed for a sale.
Status store_multi_recall_info(DbConn& conn, const Json& payload) {
  const std::string order_id = read_string_field(payload, "orderId");
  // The same event also covers recalls of other types; those, and payloads without an order id,
  // are left alone.
  if (order_id.empty() || read_recall_type(payload) != kSellOrderRecallType) return {};
  auto order = find_sell_order_by_id(conn, read_string_field(payload, "shopId"), order_id);
  if (!order) return fail(order.error());
  if (!*order) return {};
  // extraInfo is written back as one value, so the new entry is merged into the stored object.
  // Writing the entry alone would drop its other keys, such as the moneyFromDebt kept by debt
  // clearing.
  Json extra = merge_object_fields(member_of(**order, "extraInfo"),
                                   Json{{"multiRecallInfo", field_or_null(payload, "multiRecallInfo")}});
  return update_sell_order_value(conn, order_id, Json{{"extraInfo", std::move(extra)}});
}

// A status change lists the goods-debt recalls it cancelled.
Status remove_cancelled_recalls(DbConn& conn, const Json& payload) {
  // An empty list makes this a no-op, which lets the step run on every status change.
  for (const Json& item : array_field_or_empty(payload, "canceledDebtGoodsMultiRecalls")) {
    if (auto done = remove_multi_recall_entry(conn, item); !done) return done;
  }
  return {};
}

// The sign also decides where the shop id is read from, so each event must keep its own: +1 for a
// clearing, -1 for a cancel.
Status clear_debts(DbConn& conn, const Json& payload) { return apply_debt_clearing_to_orders(conn, payload, 1); }
Status cancel_cleared_debts(DbConn& conn, const Json& payload) {
  return apply_debt_clearing_to_orders(conn, payload, -1);
}

// Every event the listener follows, with its step.
constexpr std::array<std::pair<std::string_view, EventStep>, 9> kEventSteps = {{
    {kPayPayBookV2, pay_orders_from_pay_book},
    {kCancelPayData, cancel_order_pays_of_pay_book},
    {kClearingDebt, clear_debts},
    {kCancelClearingDebt, cancel_cleared_debts},
    {kMergeContacts, merge_contacts},
    {kUpdateCustomer, refresh_edited_customer},
    {kProcessMultiRecall, store_multi_recall_info},
    {kChangeStatusSellOrder, remove_cancelled_recalls},
    {kCancelPayDebtGoodsMultiRecallData, remove_multi_recall_entry},
}};

}  // namespace

// Names are compared exactly and the first match ends the search, so a second entry for the same
// event would never run. An event outside the table is a success, since other events may pass
// through here too.
Status on_sell_order_event(DbConn& conn, const Session&, std::string_view event, const Json& payload) {
  for (const auto& [name, step] : kEventSteps) {
    if (name == event) return step(conn, payload);
  }
  return {};
}

}  // namespace mirel
