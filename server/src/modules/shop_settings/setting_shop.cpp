/*
 * Serves the tax settings out of single fields of the shop's settings row, through two shared
 * helpers. An update reads the stored object, merges the body's object into it and writes the
 * result back, then answers with the value that was sent and not with the merged one. A read gives
 * the stored value or null. The merge depends on nobody writing the field between its read and its
 * write, so both must run under the one lock the caller holds.
 */
#include "modules/shop_settings/setting_shop.hpp"

#include <string>
#include <string_view>

#include "shop/setting_shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The read-merge-write of one settings object; gives the body's value.
Result<Json> merge_setting_shop_object(DbConn& conn, const std::string& shop_id, const Json& body,
                                       std::string_view field) {
  auto stored = read_setting_shop_field(conn, shop_id, field);
  if (!stored) return fail(stored.error());
  Json sent = clone_field_value(body, field);
  // With {"a":1,"b":2} stored and {"b":3} sent, {"a":1,"b":3} is written. A sent value that is no
  // object, null included, changes no key.
  Json merged = sent.is_object() ? merge_object_fields(&*stored, sent) : clone_object_or_empty(&*stored);
  if (auto written = write_setting_shop_field(conn, shop_id, field, std::move(merged)); !written)
    return fail(written.error());
  return sent;
}

// The stored value of a field when truthy, else null.
Result<Json> truthy_setting_or_null(DbConn& conn, const std::string& shop_id, std::string_view field) {
  auto stored = read_setting_shop_field(conn, shop_id, field);
  if (!stored) return fail(stored.error());
  return is_value_truthy(*stored) ? std::move(*stored) : Json(nullptr);
}

}  // namespace

Result<Json> update_config_tax_fee(DbConn& conn, const Session& session, const Json& body) {
  auto sent = merge_setting_shop_object(conn, session.shopId, body, "configTaxFee");
  if (!sent) return fail(sent.error());
  return Json{{"configFee", std::move(*sent)}};
}

Result<Json> update_config_tax_base(DbConn& conn, const Session& session, const Json& body) {
  auto sent = merge_setting_shop_object(conn, session.shopId, body, "configTaxBase");
  if (!sent) return fail(sent.error());
  return Json{{"configTax", std::move(*sent)}};
}

Result<Json> get_tax_config(DbConn& conn, const Session& session) {
  auto tax = truthy_setting_or_null(conn, session.shopId, "configTaxBase");
  if (!tax) return fail(tax.error());
  auto fee = truthy_setting_or_null(conn, session.shopId, "configTaxFee");
  if (!fee) return fail(fee.error());
  // The tax base is stored as configTaxBase but answered as configTax.
  return Json{{"configTax", std::move(*tax)}, {"configFee", std::move(*fee)}};
}

Result<Json> get_tax_data_status(DbConn& conn, const Session& session) {
  auto status = truthy_setting_or_null(conn, session.shopId, "taxDataStatus");
  if (!status) return fail(status.error());
  return Json{{"taxDataStatus", std::move(*status)}};
}

}  // namespace mirel
