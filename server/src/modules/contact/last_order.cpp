/*
 * Builds and compares the lastOrderInfo record that a contact keeps. One function decides whether
 * an order may replace the record, one builds it from an order and its lines, and one finds a
 * completed sale to rebuild it from. The rebuild goes through the same builder, so both ways give
 * the same shape.
 */
#include "modules/contact/last_order.hpp"

#include "modules/contact/record.hpp"
#include "modules/contact/treatment.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

}  // namespace

bool order_not_older_than_last_order(const Json& contact, const Json& order) {
  // Stays 0 when nothing is recorded, so any order with a readable time from 1970 on then
  // qualifies.
  std::int64_t recorded = 0;
  const Json* info = member_of(contact, "lastOrderInfo");
  if (info && info->is_object()) {
    const Json* time = member_of(*info, "time");
    if (is_json_truthy(time)) {
      auto millis = time_value_to_millis(*time);
      // A recorded time that cannot be read refuses the order instead of counting as no record.
      if (!millis) return false;
      recorded = *millis;
    }
  }
  const Json* time = member_of(order, "time");
  auto millis = time ? time_value_to_millis(*time) : std::nullopt;
  // An equal time passes, so the order already recorded can be written again after a change. An
  // order without a readable time never passes.
  return millis && *millis >= recorded;
}

Result<Json> build_last_order_info(DbConn& conn, const Json& order, const Json* map_products) {
  auto lines = order_lines_in_contacts(conn, order);
  if (!lines) return fail(lines.error());
  Json products = Json::array();
  for (const Json& line : *lines) {
    std::optional<Json> product = find_order_product_in_contacts(
        conn, map_products, json_text_whole_as_integer_or_undefined(member_of(line, "productId")));
    // The conditional yields a temporary, which the reference keeps alive for this pass. A product
    // that is not found leaves its name and properties null but keeps the line.
    const Json& found = product ? *product : Json::object();
    products.push_back(Json{{"productId", field_or_null(line, "productId")},
                            {"priceReal", field_or_null(line, "priceReal")},
                            {"productName", field_or_null(found, "productName")},
                            {"properties", field_or_null(found, "properties")}});
  }
  return Json{{"orderId", field_or_null(order, "orderId")},
              {"time", field_or_null(order, "time")},
              {"products", std::move(products)}};
}

std::optional<Json> last_order_id_of_contact(const Json& contact) {
  const Json* info = member_of(contact, "lastOrderInfo");
  if (!info || !info->is_object()) return std::nullopt;
  const Json* id = member_of(*info, "orderId");
  // A missing key gives none, while a stored null comes back as a JSON null.
  if (!id) return std::nullopt;
  return *id;
}

Result<Json> find_last_completed_order_info(DbConn& conn, std::string_view shop_id, std::string_view contact_id) {
  auto rows = select_rows(
      conn, "SellOrders",
      StoreQuery{.limit = 1,
                 .filters = {F::Eq("shopId", std::string(shop_id)), F::Eq("contactId", std::string(contact_id)),
                             F::Eq("kindOfOrder", kOrderKindSale), F::Eq("statusOfOrder", kOrderCompleted)},
                 .order = {{"time", true}},
                 .columns = std::vector<FieldName>{"orderId", "shopId", "contactId", "time"}});
  if (!rows) return fail(rows.error());
  // An empty object tells the caller that no such order exists, as distinct from a database error.
  if (rows->empty()) return Json::object();
  return build_last_order_info(conn, rows->front(), nullptr);
}

}  // namespace mirel
