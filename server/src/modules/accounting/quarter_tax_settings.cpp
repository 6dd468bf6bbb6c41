/*
 * Stores and reads one settings row per shop and quarter key. Both routes look the row up through
 * find_tax_setting with the session's shop id, so a request reaches only its own shop's row.
 * Saving checks the key before it reads the body or the database, and the lookup decides between
 * insert and update.
 */
#include "modules/accounting/quarter_tax_settings.hpp"

#include <string>

#include "modules/accounting/tax_period.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_tax_setting(DbConn& conn, std::string_view shop_id, std::string_view key) {
  return select_first_row(conn, "TaxSettings",
                          {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("taxTimeKey", std::string(key))});
}

Result<Json> save_tax_setting(DbConn& conn, const Session& session, const QueryAndBody& input) {
  const std::string key = read_tax_time_key(input.query);
  if (auto checked = parse_tax_time_key(key); !checked) return std::unexpected(checked.error());
  Json fields = parse_json_body_object(input.body);
  // Dropped so that an update cannot overwrite the row's own id with one from the body.
  fields.erase("id");
  fields["shopId"] = session.shopId;
  fields["taxTimeKey"] = key;
  // Lookup and write are separate statements: without a lock held across both, two saves could
  // each find no row and both insert.
  auto found = find_tax_setting(conn, session.shopId, key);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    if (auto inserted = insert_row_only(conn, "TaxSettings", fields); !inserted) return std::unexpected(inserted.error());
  } else {
    auto updated = update_rows(conn, "TaxSettings", fields,
                               {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("taxTimeKey", key)});
    if (!updated) return std::unexpected(updated.error());
  }
  return Json::object();
}

Result<Json> serve_tax_setting(DbConn& conn, const Session& session, const QueryParams& query) {
  auto found = find_tax_setting(conn, session.shopId, read_tax_time_key(query));
  if (!found) return std::unexpected(found.error());
  return Json{{"taxSetting", *found ? std::move(**found) : Json()}};
}

}  // namespace mirel
