#pragma once
// The mark that tells the tax books their built inventory data is out of
// date: the LocalKV key "taxInventoryChangedAt:<shopId>" holding the time of
// the last change that touches a shop's tax inventory.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// The LocalKV key of the shop's mark.
std::string tax_inventory_changed_key(std::string_view shop_id);

// Sets the shop's mark to now, in milliseconds since 1970-01-01 UTC written
// as decimal digits (one upsert of LocalKV). Runs on the caller's
// connection, under the caller's lock and inside the caller's transaction;
// gives the store's error unchanged.
Status mark_tax_inventory_changed(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
