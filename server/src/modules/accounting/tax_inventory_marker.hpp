#pragma once
// The mark that tells the tax books their built inventory data is out of
// date: the LocalKV key "taxInventoryChangedAt:<shopId>" holding the time of
// the last change that touches a shop's tax inventory; and a product's
// opening stock in a tax period, which the product's tax settings set.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The LocalKV key of the shop's mark.
std::string tax_inventory_changed_key(std::string_view shop_id);

// Sets the shop's mark to now, in milliseconds since 1970-01-01 UTC written
// as decimal digits (one upsert of LocalKV). Runs on the caller's
// connection, under the caller's lock and inside the caller's transaction;
// gives the store's error unchanged.
Status mark_tax_inventory_changed(DbConn& conn, std::string_view shop_id);

// The product's opening stock in the tax period `tax_time_key`: its
// TaxOpenInventories row of (shopId, productId, taxTimeKey). With no
// `amounts` the row goes (none is no error); else its openQuantity and
// openValue become the members of `amounts` as sent (null when missing), and
// a product without a row in the period gets one. The ids are matched as the
// JSON values given. Runs under the caller's lock and transaction and leaves
// the mark as it is; gives the store's error unchanged.
Status write_tax_opening_stock(DbConn& conn, std::string_view shop_id, const Json& product_id, const Json& tax_time_key,
                               const Json* amounts);

}  // namespace mirel
