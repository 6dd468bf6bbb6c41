#include "modules/accounting/tax_inventory_marker.hpp"

#include "store/kv.hpp"
#include "text/time.hpp"

namespace mirel {

std::string tax_inventory_changed_key(std::string_view shop_id) {
  return "taxInventoryChangedAt:" + std::string(shop_id);
}

Status mark_tax_inventory_changed(DbConn& conn, std::string_view shop_id) {
  return kv_set(conn, tax_inventory_changed_key(shop_id), std::to_string(get_now_millis()));
}

}  // namespace mirel
