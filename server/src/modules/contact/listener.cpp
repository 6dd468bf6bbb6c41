#include "modules/contact/listener.hpp"

#include <utility>

#include "modules/contact/counter_events.hpp"
#include "modules/contact/new_order_effects.hpp"
#include "modules/contact/order_points.hpp"
#include "modules/contact/order_update_effects.hpp"
#include "modules/contact/status_effects.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/events/shop_settings.hpp"

namespace mirel {

namespace {

using Step = Status (*)(DbConn& conn, std::string_view shop_id, const Json& payload);

Status create_return_order_points(DbConn& conn, std::string_view shop_id, const Json& payload) {
  return apply_return_order_points(conn, shop_id, payload, false);
}
Status cancel_return_order_points(DbConn& conn, std::string_view shop_id, const Json& payload) {
  return apply_return_order_points(conn, shop_id, payload, true);
}

// The 17 events the contact listener follows. Rental pickup and completion
// are named only by the money events header, which also names the import
// events; the import/export header cannot stand beside it in one file (both
// name the import statuses), so the import events come from there too.
constexpr std::pair<std::string_view, Step> kSteps[] = {
    {kCreateSellOrder, apply_new_sell_order_to_contact},
    {kUpdateSellOrder, apply_sell_order_update_to_contact},
    {kChangeStatusSellOrder, apply_sell_order_status_change},
    {kCreateRentOrder, apply_new_rent_order_to_contact},
    {kUpdateRentOrder, apply_rent_order_update},
    {kProcessPickupRentOrder, count_rent_pickup},
    {kProcessCancelRentOrder, apply_rent_order_cancel},
    {kProcessCompleteRentOrder, apply_rent_order_complete},
    {kCreateReturnOrder, create_return_order_points},
    {kCancelReturnOrder, cancel_return_order_points},
    {kMergePreOrder, count_merged_pre_orders},
    {kSplitPreOrder, count_split_pre_order},
    {kCreateImportOrder, count_new_import_order},
    {kChangeStatusImportOrder, count_import_status_change_for_supplier},
    {kRemoveGroupContact, remove_group_from_contacts},
    {kRemoveLabelContact, remove_label_from_contacts},
    {kChangeAddressToShip, fill_contact_address_from_order},
};

}  // namespace

Status on_contact_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  static const Json kNoKeys = Json::object();
  const Json& data = payload.is_object() ? payload : kNoKeys;
  for (const auto& [name, step] : kSteps)
    if (name == event) return step(conn, session.shopId, data);
  return {};
}

}  // namespace mirel
