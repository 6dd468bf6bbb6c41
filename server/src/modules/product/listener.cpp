/*
 * Brings product rows in line with events of other modules: on_product_event looks the event's
 * name up in a fixed table and runs the step found there with the payload. Steps share one
 * signature, and those that need no session are wrapped to fit it. A step's status goes back to
 * the caller as it is, and the work is done on the connection the caller passes in.
 */
#include "modules/product/listener.hpp"

#include <string>
#include <unordered_map>

#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/product/classify_stock.hpp"
#include "modules/product/debt_goods_stock.hpp"
#include "modules/product/import_arrivals.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/sell_order_counters.hpp"
#include "modules/product/variant_resets.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/events/shop_settings.hpp"
#include "modules/events/warehouse.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

using EventStep = Status (*)(DbConn&, const Session&, const Json& payload);

// Returns, rentals handed out or back, deleted exports: the stock and cost
// after the document, per variant.
Status apply_document_stock(DbConn& conn, const Session&, const Json& payload) {
  return apply_inventory_data(conn, field_or_null(payload, "mapProducts"), field_or_null(payload, "inventoryData"));
}

// Statuses of a rent order whose goods left the stock.
constexpr std::int64_t kRentOrderRenting = 4;
constexpr std::int64_t kRentOrderReturned = 5;

// A cancelled rental moves stock only when its goods were out (renting or
// returned); a deposit held moved none.
Status apply_cancelled_rent_stock(DbConn& conn, const Session& session, const Json& payload) {
  // The status is read from the `order` in the payload, not from the database, so the decision
  // rests on what the event carried.
  const std::int64_t status = integer_field(field_or_null(payload, "order"), "statusOfOrder");
  if (status != kRentOrderRenting && status != kRentOrderReturned) return {};
  return apply_document_stock(conn, session, payload);
}

Status apply_status_change_of_import(DbConn& conn, const Session&, const Json& payload) {
  // The debt goods are reversed only after the status change succeeded; a failure there ends the
  // event before the second step.
  if (auto done = apply_import_status_change(conn, payload); !done) return done;
  return reverse_canceled_debt_goods_stock(conn, payload);
}

Status apply_multi_recall(DbConn& conn, const Session&, const Json& payload) {
  // A payment carries `recallItems` at the top of the payload, its cancellation inside
  // `debtGoods`; the last argument is false for applying and true for reversing.
  return apply_multi_recall_stock(conn, payload, array_field_or_empty(payload, "recallItems"), false);
}

Status reverse_multi_recall(DbConn& conn, const Session&, const Json& payload) {
  const Json& items = array_field_or_empty(field_or_null(payload, "debtGoods"), "recallItems");
  return apply_multi_recall_stock(conn, payload, items, true);
}

// Clears a removed category or label from the shop's products. A removal
// without an id (missing or null) changes nothing: the condition would
// otherwise read "IS NULL" and reach every product that has none.
Status clear_removed_reference(DbConn& conn, const Session& session, const Json& payload, const Json& changes,
                               FieldName column) {
  const Json& id = field_or_null(payload, "id");
  if (id.is_null()) return {};
  // The payload's shop comes first, with the session's as the fallback. Matching the shop as well
  // as the id keeps the change from reaching products of other shops.
  auto changed = update_rows(conn, kProductsTable, changes,
                             {StoreFilter::Eq("shopId", text_member_or(payload, "shopId", session.shopId)), StoreFilter::Eq(column, id)});
  if (!changed) return fail(changed.error());
  return {};
}

// A product whose main category is removed loses its whole category list.
Status clear_removed_category(DbConn& conn, const Session& session, const Json& payload) {
  // Products are matched by their main category, so one that merely lists the removed category in
  // `categories` keeps its list. Both fields change in a single update.
  static const Json changes = {{"categoryId", nullptr}, {"categories", Json::array()}};
  return clear_removed_reference(conn, session, payload, changes, "categoryId");
}

Status clear_removed_label(DbConn& conn, const Session& session, const Json& payload) {
  static const Json changes = {{"labelId", nullptr}};
  return clear_removed_reference(conn, session, payload, changes, "labelId");
}

// Step is a template argument, so each use is a plain function that fits the EventStep pointer; a
// lambda capturing the step would not convert to it.
template <Status (*Step)(DbConn&, const Json&)>
Status without_session(DbConn& conn, const Session&, const Json& payload) {
  return Step(conn, payload);
}

// A wrapper is needed because the shared function takes a third argument, for which
// without_session has no place. That text is the sole difference between reversing and applying.
Status reverse_returned_import(DbConn& conn, const Json& payload) {
  return apply_inventory_data_to_units(conn, payload, "returnOrder");
}
Status apply_returned_import(DbConn& conn, const Json& payload) {
  return apply_inventory_data_to_units(conn, payload, "returnImport");
}

// The 24 events with work, by their exact names.
const std::unordered_map<std::string_view, EventStep>& event_steps() {
  // Built on the first call and then reused. The keys are views, so the names must live as long as
  // the table; a name listed twice would keep just one of its steps.
  static const std::unordered_map<std::string_view, EventStep> steps = {
      {kCreateSellOrder, without_session<apply_created_sell_order>},
      {kUpdateSellOrder, without_session<apply_updated_sell_order>},
      {kChangeStatusSellOrder, without_session<apply_sell_order_status_change>},
      {kCreateReturnOrder, apply_document_stock},
      {kCancelReturnOrder, apply_document_stock},
      {kProcessPickupRentOrder, apply_document_stock},
      {kProcessCompleteRentOrder, apply_document_stock},
      {kProcessCancelRentOrder, apply_cancelled_rent_stock},
      {kDeleteExportOrder, apply_document_stock},
      {kCreateExportOrder, without_session<apply_export_order_stock>},
      {kCreateImportOrder, without_session<add_import_arrivals>},
      {kUpdateImportOrder, without_session<move_edited_import_arrivals>},
      {kChangeStatusImportOrder, apply_status_change_of_import},
      {kChangePriceImport, without_session<apply_import_price_change>},
      {kCreateReturnImport, without_session<apply_returned_import>},
      {kCancelReturnImport, without_session<reverse_returned_import>},
      {kCreateCheckInventory, without_session<apply_checked_stock>},
      {kCreateDebtGoods, without_session<apply_debt_goods_stock>},
      {kDeleteDebtGoods, without_session<reverse_debt_goods_stock>},
      {kCancelPayDebtGoodsData, without_session<reverse_debt_goods_pay_stock>},
      {kPayDebtGoodsMultiRecall, apply_multi_recall},
      {kCancelPayDebtGoodsMultiRecallData, reverse_multi_recall},
      {kRemoveCategoryProduct, clear_removed_category},
      {kRemoveLabelProduct, clear_removed_label},
  };
  return steps;
}

}  // namespace

Status on_product_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  const auto& steps = event_steps();
  auto found = steps.find(event);
  // An event without an entry is a success, so the caller need not filter events first. Names
  // match exactly, letter case included.
  if (found == steps.end()) return {};
  return found->second(conn, session, payload);
}

}  // namespace mirel
