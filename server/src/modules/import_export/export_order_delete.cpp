/*
 * Deletes an export order and works out how its goods return to stock. The order, its lines and
 * their products are read first, since the event must still describe them once the rows are gone.
 * The return is computed per variant in base units, and two events follow the deletes: one with
 * the full stock data, one for the tax side with just the ids.
 */
#include "modules/import_export/export_order_delete.hpp"

#include <unordered_map>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/export_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr FieldRule kExportDeleteRules[] = {{"orderId", FieldKind::NonEmptyText, true, false}};

// One variant's goods coming back, in base units.
struct ReturningVariant {
  std::string key;
  double base_stock = 0, base_cost = 0, base_quantity = 0, money = 0;
};

}  // namespace

Result<std::string> check_delete_export_order_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kExportDeleteRules); !ok) return fail(ok.error());
  // The rule above has already required a non-empty text, so get cannot meet another type here.
  return (*body)["orderId"].get<std::string>();
}

// Mirrors the export: quantities go back in, and the cost becomes the average of the present stock
// and the returned goods, weighted by quantity.
Json export_return_inventory_data(const Json& lines, const Json& products) {
  std::vector<ReturningVariant> variants;
  std::unordered_map<std::string, std::size_t> at;
  for (const Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    // Skips products that are no longer active in the shop, and so absent from the map, and those
    // without inventory tracking; they get no entry in the result.
    if (!product || !truthy_field(*product, "enableInventory")) continue;
    const double ratio = number_field(*product, "ratioToBaseUnit");
    std::string key = json_text_whole_as_integer(field_or_null(*product, "classifyId"));
    auto [place, fresh] = at.try_emplace(key, variants.size());
    if (fresh)
      variants.push_back({std::move(key), quantity_times(number_field(*product, "noInventory"), ratio),
                          number_field(*product, "priceCost") / ratio, 0, 0});
    ReturningVariant& v = variants[place->second];
    v.base_quantity = quantity_sum(v.base_quantity, quantity_times(number_field(line, "quantity"), ratio));
    // Takes the amount stored on the line at export time, so goods come back at the value they
    // left with even if the product's cost has changed since.
    v.money += number_field(line, "netAmount");
  }
  Json data = Json::object();
  for (const ReturningVariant& v : variants) {
    const double after = quantity_sum(v.base_stock, v.base_quantity);
    // 36 base units at 20 plus 24 returned for 600 give (720 + 600) / 60 = 22. When the stock
    // after the return is still zero or negative there is nothing to average over, and the present
    // cost stays.
    const double cost_after = after > 0 ? (v.base_stock * v.base_cost + v.money) / after : v.base_cost;
    data[v.key] = {{"changeQuantity", make_json_number(v.base_quantity)},
                   {"changeMoney", make_json_number(v.money)},
                   {"noInventoryAfter", make_json_number(after)},
                   {"priceCostAfter", make_json_number(cost_after)},
                   {"previousPriceCost", make_json_number(v.base_cost)}};
  }
  return data;
}

Result<Json> delete_export_order(DbConn& conn, const Session& session, const std::string& order_id,
                                 std::span<const EventListener> listeners) {
  // Both tables carry shopId and orderId, so one filter serves the reads and the deletes, and an
  // order of another shop is reported as not existing.
  const std::vector<StoreFilter> of_order = {StoreFilter::Eq("shopId", session.shopId),
                                             StoreFilter::Eq("orderId", order_id)};
  auto order = select_first_row(conn, kExportOrdersTable, of_order);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  auto lines = select_rows(conn, kExportLinesTable, StoreQuery{.filters = of_order});
  if (!lines) return fail(lines.error());
  Json line_list(std::move(*lines));
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(line_list));
  if (!products) return fail(products.error());
  // Must run before the lines and products are moved into the payload below.
  Json inventory = export_return_inventory_data(line_list, *products);

  if (auto gone = delete_rows(conn, kExportOrdersTable, of_order); !gone) return fail(gone.error());
  if (auto gone = delete_rows(conn, kExportLinesTable, of_order); !gone) return fail(gone.error());

  Json export_order = std::move(**order);
  append_json_member(export_order, "ExportLines", std::move(line_list));
  const Json payload = {{"exportOrder", std::move(export_order)},
                        {"mapProducts", std::move(*products)},
                        {"inventoryData", std::move(inventory)},
                        {"shopId", session.shopId},
                        {"employeeId", session.ownerId},
                        {"time", format_now_iso()}};
  emit_event_with(listeners, conn, session, kDeleteExportOrder, payload);
  // Raised second, after the listeners have been handed the stock return.
  emit_event_with(listeners, conn, session, kTaxCancelExportOrder,
                  Json{{"shopId", session.shopId}, {"orderId", order_id}});
  return Json::object();
}

}  // namespace mirel
