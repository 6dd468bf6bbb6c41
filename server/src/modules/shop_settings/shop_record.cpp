/*
 * Writes column changes to the one shop row with the given id, and reads nested objects so that a
 * missing key or a value of another type gives {}.
 */
#include "modules/shop_settings/shop_record.hpp"

#include "store/records.hpp"

namespace mirel {

Status update_shop_row(DbConn& conn, std::string_view shop_id, const Json& changes) {
  auto changed = update_rows(conn, kShopsTable, changes, {StoreFilter::Eq("shopId", Json(std::string(shop_id)))});
  if (!changed) return fail(changed.error());
  return {};
}

Json object_field_or_empty(const Json& object, std::string_view key) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object()) return *it;
  }
  return Json::object();
}

}  // namespace mirel
