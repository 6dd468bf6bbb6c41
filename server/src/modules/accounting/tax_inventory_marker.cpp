/*
 * Keeps two records of a shop's tax stock through the generic store helpers: a time stamp under a
 * key per shop, and opening stock rows written by one call that deletes, updates or inserts. The
 * two are independent, so a caller that needs both has to call both.
 */
#include "modules/accounting/tax_inventory_marker.hpp"

#include <string>
#include <vector>

#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

std::string tax_inventory_changed_key(std::string_view shop_id) {
  return "taxInventoryChangedAt:" + std::string(shop_id);
}

Status mark_tax_inventory_changed(DbConn& conn, std::string_view shop_id) {
  return kv_set(conn, tax_inventory_changed_key(shop_id), std::to_string(get_now_millis()));
}

Status write_tax_opening_stock(DbConn& conn, std::string_view shop_id, const Json& product_id, const Json& tax_time_key,
                               const Json* amounts) {
  constexpr std::string_view kTable = "TaxOpenInventories";
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                      StoreFilter::Eq("productId", product_id),
                                      StoreFilter::Eq("taxTimeKey", tax_time_key)};
  if (amounts == nullptr) {
    auto removed = delete_rows(conn, kTable, std::move(filters));
    if (!removed) return fail(removed.error());
    return {};
  }
  Json row = {{"openQuantity", field_or_null(*amounts, "openQuantity")},
              {"openValue", field_or_null(*amounts, "openValue")}};
  // The count of changed rows decides what follows. Zero means that no row has these three keys,
  // so the keys are added to the same object and it is inserted.
  auto changed = update_rows(conn, kTable, row, std::move(filters));
  if (!changed) return fail(changed.error());
  if (*changed > 0) return {};
  row["shopId"] = std::string(shop_id);
  row["productId"] = product_id;
  row["taxTimeKey"] = tax_time_key;
  return insert_row_only(conn, kTable, row);
}

}  // namespace mirel
