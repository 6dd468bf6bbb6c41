#pragma once
// The shipping addresses of a customer's open orders are remembered on the
// customer: the first one becomes the contact's `address`, later ones join
// `extraAddresses` unless an address with the same display text is already
// known. Addresses are compared by their one-line display text.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The one-line text of an address object: its non-empty shortAddress, else
// the trimmed detail, ward, district (only `with_district`) and province
// names that are non-empty texts, joined by ", ". Followed by " (⛳)" when
// gmap is truthy and the text is not empty. Anything but an object: "".
std::string short_address_text(const Json* address, bool with_district);

// The display text of an address: "" when not truthy; the short text of its
// twoLevelAddress without district when that is not empty; else its own
// short text with district.
std::string address_to_ship_text(const Json* address);

// For an order in status 1, 2 or 4 with a truthy addressToShip, and a
// contact other than the walk-in customer (contactId equal to shopId):
// sets the contact's address to a copy of it when the contact has none;
// otherwise appends it to extraAddresses unless its display text is empty or
// equals that of the address or of an entry. At most one contact update,
// whose error is the only one given. Runs under the caller's lock.
Status remember_shipping_address(DbConn& conn, const Json& order, std::string_view contact_id, const Json& contact);

}  // namespace mirel
