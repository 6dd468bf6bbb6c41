/*
 * Reads and updates single ImportOrders rows and builds values that import operations store or
 * search by. The value builders work on JSON alone and never touch the database, so their results
 * take effect when a caller writes them.
 */
#include "modules/import_export/import_order_record.hpp"

#include <string>

#include "modules/events/import_export.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

// The shop is part of the lookup, so another shop's order id comes back as no row, not as an
// error.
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

// With statusActors {"2": "a"}, status 3 and employee "b" give {"2": "a", "3": "b"}; stamping the
// same status again replaces its entry. The order passed in is left unchanged.
Json stamp_status_actor_in_import_export(const Json& order, std::int64_t status, std::string_view employee_id) {
  const Json& meta = field_or_null(order, "metaInfo");
  Json out = meta.is_object() ? meta : Json::object();
  const Json& actors = field_or_null(out, "statusActors");
  Json stamped = actors.is_object() ? actors : Json::object();
  stamped[std::to_string(status)] = std::string(employee_id);
  out["statusActors"] = std::move(stamped);
  return out;
}

double import_money_from_debt(const Json& order) {
  return number_field(field_or_null(order, "extraInfo"), "moneyFromDebt");
}

// The view points into the value's own text, so the value must outlive it.
std::optional<std::string_view> search_part(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_ref<const std::string&>());
}

// classifyId, ratioToBaseUnit and the product type are taken from the product row, so values sent
// for them in the line have no effect. The status is likewise fixed, whatever the line says.
Json build_import_line_row(const Session& session, const Json& line, const Json& product, const Json& order_id,
                           const Json& contact_id, const std::string& time) {
  const Json& list_price_after = field_or_null(line, "listPriceAfter");
  return strip_null_fields(
      Json{{"productId", field_or_null(line, "productId")},
           {"shopId", session.shopId},
           {"quantity", field_or_null(line, "quantity")},
           {"orderId", order_id},
           {"contactId", contact_id},
           {"employeeId", session.ownerId},
           {"classifyId", field_or_null(product, "classifyId")},
           {"netAmount", field_or_null(line, "netAmount")},
           {"productAmount", field_or_null(line, "productAmount")},
           {"status", kImportStatusOrdered},
           {"priceCost", field_or_null(line, "priceCost")},
           {"priceAfter", field_or_null(line, "priceAfter")},
           {"listPriceAfter", is_value_truthy(list_price_after) ? list_price_after : Json::array()},
           {"allowChangePrice", field_or_null(line, "allowChangePrice")},
           {"ratioToBaseUnit", field_or_null(product, "ratioToBaseUnit")},
           {"productType", line_product_type(product)},
           {"time", time}});
}

}  // namespace mirel
