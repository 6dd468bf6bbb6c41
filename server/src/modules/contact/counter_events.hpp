#pragma once
// The events the contact listener handles by itself: the pre-order counters
// of merged and split pre-orders and of picked-up rentals, the supplier
// counters of import orders, a deleted contact group or label leaving the
// contacts, and an order's shipping address filling an empty contact
// address. Each takes (connection, the session's shop id, payload), runs
// under the raising handler's lock inside the bus's savepoint, and hands
// store errors back. Payload values of the wrong type read as no id, 0 or
// an empty list; a missing id writes nothing.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

// kMergePreOrder: n merged orders count as cancelled and the merged one
// as one pre-order (noPreOrder 1 - n, noCanceledOrder n).
Status count_merged_pre_orders(DbConn& conn, std::string_view shop_id, const Json& payload);
// kSplitPreOrder: noPreOrder +1, noCanceledOrder +1.
Status count_split_pre_order(DbConn& conn, std::string_view shop_id, const Json& payload);
// kProcessPickupRentOrder: one order from noPreOrder to
// noDeliveringOrder, unless the order's orderType reads as 1.
Status count_rent_pickup(DbConn& conn, std::string_view shop_id, const Json& payload);
// kCreateImportOrder: noPreSupply +1 for the supplier.
Status count_new_import_order(DbConn& conn, std::string_view shop_id, const Json& payload);
// kChangeStatusImportOrder: 2->1 received (noSupply, supplyMoney,
// lastTimeSupply), 1->3 and 2->3 taken back; other pairs nothing.
Status count_import_status_change_for_supplier(DbConn& conn, std::string_view shop_id, const Json& payload);
// kRemoveGroupContact: the shop's contacts of the group (active or not)
// move to group 1.
Status remove_group_from_contacts(DbConn& conn, std::string_view shop_id, const Json& payload);
// kRemoveLabelContact: the label leaves the labelIds of the shop's active
// contacts, one write per contact.
Status remove_label_from_contacts(DbConn& conn, std::string_view shop_id, const Json& payload);
// kChangeAddressToShip: a contact without an address takes the
// payload's address.
Status fill_contact_address_from_order(DbConn& conn, std::string_view shop_id, const Json& payload);

// The field definition named "labelIds", or null.
const Field* find_label_ids_entry(std::span<const Field> fields);
// The elements of a list (absent or not a list: none) whose text
// (json_text_whole_as_integer_or_undefined) differs from `text`, in order.
Json values_except_text(const Json* list, std::string_view text);

}  // namespace mirel
