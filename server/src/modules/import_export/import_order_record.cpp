#include "modules/import_export/import_order_record.hpp"

#include <string>

#include "modules/events/import_export.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_import_order(DbConn& conn, std::string_view order_id, std::string_view shop_id) {
  return select_first_row(
      conn, kImportOrdersTable,
      {StoreFilter::Eq("orderId", std::string(order_id)), StoreFilter::Eq("shopId", std::string(shop_id))});
}

Status update_import_order(DbConn& conn, std::string_view order_id, const Json& changes) {
  const Json set = changes.is_object() ? changes : Json::object();
  auto updated = update_rows(conn, kImportOrdersTable, set, {StoreFilter::Eq("orderId", std::string(order_id))});
  if (!updated) return fail(updated.error());
  return {};
}

Json stamp_status_actor_in_import_export(const Json& order, std::int64_t status, std::string_view employee_id) {
  const Json& meta = import_field(order, "metaInfo");
  Json out = meta.is_object() ? meta : Json::object();
  const Json& actors = import_field(out, "statusActors");
  Json stamped = actors.is_object() ? actors : Json::object();
  stamped[std::to_string(status)] = std::string(employee_id);
  out["statusActors"] = std::move(stamped);
  return out;
}

const Json& import_field(const Json& object, std::string_view key) {
  static const Json kNull;
  const Json* value = member_of(object, key);
  return value ? *value : kNull;
}

std::int64_t read_import_status(const Json& order) {
  return saturating_trunc_to_i64(read_json_f64(import_field(order, "status")));
}

double import_money_from_debt(const Json& order) {
  return read_json_f64(import_field(import_field(order, "extraInfo"), "moneyFromDebt"));
}

std::optional<std::string_view> search_part(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_ref<const std::string&>());
}

Json build_import_line_row(const Session& session, const Json& line, const Json& product, const Json& order_id,
                           const Json& contact_id, const std::string& time) {
  const Json& list_price_after = import_field(line, "listPriceAfter");
  return strip_null_fields(
      Json{{"productId", import_field(line, "productId")},
           {"shopId", session.shopId},
           {"quantity", import_field(line, "quantity")},
           {"orderId", order_id},
           {"contactId", contact_id},
           {"employeeId", session.ownerId},
           {"classifyId", import_field(product, "classifyId")},
           {"netAmount", import_field(line, "netAmount")},
           {"productAmount", import_field(line, "productAmount")},
           {"status", kImportStatusOrdered},
           {"priceCost", import_field(line, "priceCost")},
           {"priceAfter", import_field(line, "priceAfter")},
           {"listPriceAfter", is_value_truthy(list_price_after) ? list_price_after : Json::array()},
           {"allowChangePrice", import_field(line, "allowChangePrice")},
           {"ratioToBaseUnit", import_field(product, "ratioToBaseUnit")},
           {"productType", line_product_type(product)},
           {"time", time}});
}

}  // namespace mirel
