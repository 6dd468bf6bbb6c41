/*
 * Picks, by event name, the one function that brings a shop's counters up to date, and runs it.
 * The dispatcher asks a lookup table for the function and hands it the connection and the payload.
 * Nothing is computed or stored here besides that table, so the counting rules live in the
 * functions it points to. A new event is counted once it has a row in the table and a function of
 * the shared signature.
 */
#include "modules/shop_settings/listener.hpp"

#include <string_view>
#include <unordered_map>

#include "modules/events/contact.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/product.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/shop_settings/contact_counters.hpp"
#include "modules/shop_settings/order_counters.hpp"
#include "modules/shop_settings/product_counters.hpp"
#include "modules/shop_settings/stock_document_counters.hpp"

namespace mirel {

namespace {

using EventCount = Status (*)(DbConn&, const Json& payload);

// Every event the listener counts, with its step.
const std::unordered_map<std::string_view, EventCount>& event_counts() {
  // Built on the first call and only read after that, so later events pay for one hash lookup. The
  // keys are views that own no text, so the name constants must outlive the map. A name listed
  // twice would keep just one of its rows.
  static const std::unordered_map<std::string_view, EventCount> counts = {
      {kCreateCustomer, count_new_customer},
      {kUpdateCustomer, count_updated_customer},
      {kDeleteCustomer, count_deleted_customer},
      {kImportContacts, count_imported_contacts},
      {kMergePreOrder, count_merged_pre_orders},
      {kSplitPreOrder, count_split_pre_order},
      {kCreateSellOrder, count_new_sell_order},
      {kUpdateSellOrder, count_updated_sell_order},
      {kCreateRentOrder, count_new_rent_order},
      {kUpdateRentOrder, count_updated_rent_order},
      {kChangeSubStatus, count_repair_sub_status_change},
      {kDeleteSellOrder, count_deleted_sell_order},
      {kRemoveUnitProduct, count_removed_unit},
      {kCreateExportOrder, count_new_export_order},
      {kDeleteExportOrder, count_deleted_export_order},
      {kCreateImportOrder, count_new_import_order},
      {kUpdateImportOrder, count_updated_import_order},
      {kCreateReturnOrder, count_new_return_order},
      {kCancelReturnOrder, count_cancelled_return_order},
      {kChangePriceImport, count_import_price_change},
      {kCreateGroupProduct, count_new_product_group},
      {kUpdateGroupProduct, count_group_product_update},
      {kDeleteGroupProduct, count_deleted_product_group},
      {kCreateReturnImport, count_new_return_import},
      {kCancelReturnImport, count_cancelled_return_import},
      {kRemoveClassifyProduct, count_removed_classify},
      {kEnableInventoryProduct, count_inventory_switched_on},
      {kChangeStatusSellOrder, count_sell_order_status_change},
      {kDisableInventoryProduct, count_inventory_switched_off},
      {kProcessCancelRentOrder, count_cancelled_rent_order},
      {kChangeStatusImportOrder, count_import_status_change},
  };
  return counts;
}

}  // namespace

Status on_shop_settings_event(DbConn& conn, const Session&, std::string_view event, const Json& payload) {
  const auto& counts = event_counts();
  auto found = counts.find(event);
  // A name without a row gives a default Status, which counts as success, so unrelated events do
  // not fail their raiser.
  if (found == counts.end()) return {};
  // The step's own Status goes back unchanged, so a failed count reaches the bus as an error.
  return found->second(conn, payload);
}

}  // namespace mirel
