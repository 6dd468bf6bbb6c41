#pragma once
// lastOrderInfo of a contact: the customer's last completed sale, as
// {orderId, time, products: [{productId, priceReal, productName,
// properties}, one per line]}; the empty object stands for none. The
// listener steps decide when to build or rebuild it and write it with
// update_contact_by_id.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Whether the order's time is at or after the recorded lastOrderInfo.time.
// A record without a truthy time counts as 0 (1970); a truthy recorded time
// that does not read, or an order time that does not read, gives false.
bool order_not_older_than_last_order(const Json& contact, const Json& order);

// The record of an order: its SellLines when a list, else its stored lines
// (oldest first); each product from `map_products` (when an object holding
// an object under the id) or the Products row (a failed read counts as no
// product). Only the line read fails.
Result<Json> build_last_order_info(DbConn& conn, const Json& order, const Json* map_products);

// The recorded orderId (any value, null included), or none when
// lastOrderInfo is no object or has no orderId.
std::optional<Json> last_order_id_of_contact(const Json& contact);

// The record of the contact's newest completed sale (kindOfOrder 1,
// statusOfOrder 5) in the shop, or the empty object.
Result<Json> find_last_completed_order_info(DbConn& conn, std::string_view shop_id, std::string_view contact_id);

}  // namespace mirel
