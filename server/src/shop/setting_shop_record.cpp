/*
 * Reads and writes a shop's settings by its shopId. A single-field write wraps the value in an
 * object and goes through the upsert, which counts the shop's rows to choose between UPDATE and
 * INSERT. Count and write are separate statements, so one hold of the database lock must cover
 * both.
 */
#include "shop/setting_shop_record.hpp"

#include <string>
#include <utility>

#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> read_setting_shop_field(DbConn& conn, std::string_view shop_id, std::string_view field) {
  auto row = select_row_by_pk(conn, kSettingShopsTable, shop_id);
  if (!row) return fail(row.error());
  if (!*row) return Json(nullptr);
  return clone_field_value(**row, field);
}

Status upsert_setting_shop(DbConn& conn, std::string_view shop_id, const Json& fields) {
  auto count = count_rows_where(conn, kSettingShopsTable, {StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!count) return fail(count.error());
  return write_setting_shop(conn, shop_id, *count > 0, fields);
}

Status write_setting_shop(DbConn& conn, std::string_view shop_id, bool has_row, const Json& fields) {
  if (has_row) {
    auto updated = update_rows(conn, kSettingShopsTable, fields, {StoreFilter::Eq("shopId", std::string(shop_id))});
    if (!updated) return fail(updated.error());
    return {};
  }
  Json row = fields;
  // Set after the copy, so the argument wins over any shopId that the fields carry.
  row["shopId"] = shop_id;
  if (auto inserted = insert_row_only(conn, kSettingShopsTable, row); !inserted) return fail(inserted.error());
  return {};
}

Status write_setting_shop_field(DbConn& conn, std::string_view shop_id, std::string_view field, Json value) {
  Json fields = Json::object();
  // The field's name becomes the object's key, so a name that is no column writes no setting.
  fields[std::string(field)] = std::move(value);
  return upsert_setting_shop(conn, shop_id, fields);
}

}  // namespace mirel
