/*
 * Switches stock keeping for all unit rows of a variant, starting from one named row. Both
 * switches follow the same path: switchable_row loads the row and refuses combos, a row already in
 * the wanted state returns early, write_classify_unit_values changes the variant, and the event is
 * emitted last. That order matters, since listeners run on the same connection and should find the
 * new values stored.
 */
#include "modules/product/inventory_switch.hpp"

#include <utility>

#include "http/field_rules.hpp"
#include "modules/events/product.hpp"
#include "modules/orders/detail.hpp"
#include "modules/product/classify_stock.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr FieldRule kInventoryDisableRules[] = {{"productId", FieldKind::NonEmptyText, true, false}};
constexpr FieldRule kInventoryEnableRules[] = {{"productId", FieldKind::NonEmptyText, true, false},
                                               {"priceCost", FieldKind::JsonNumber, true, false},
                                               {"noInventory", FieldKind::JsonNumber, true, false}};

// The named row of the shop, refused when it is a combo, whose stock is its
// ingredients'.
Result<Json> switchable_row(DbConn& conn, const Session& session, const std::string& product_id,
                            const char* combo_message) {
  auto row = get_product_or_not_exist(conn, session.shopId, product_id);
  if (!row) return fail(row.error());
  if (integer_field(*row, "type") == kProductKindCombo) return fail_invalid_data(combo_message);
  return row;
}

// Reads the variant afresh from the store, so a call after the writes shows the switched rows.
Result<Json> variant_rows_answer(DbConn& conn, const Session& session, const Json& row) {
  auto units = select_active_classify_rows(conn, session.shopId, text_member(row, "classifyId"));
  if (!units) return fail(units.error());
  return Json{{"productUnits", Json(std::move(*units))}};
}

}  // namespace

Result<std::string> read_inventory_disable_request(Json& body) {
  if (auto ok = check_fields(body, kInventoryDisableRules); !ok) return fail(ok.error());
  return text_member(body, "productId");
}

Result<InventoryEnableRequest> read_inventory_enable_request(Json& body) {
  if (auto ok = check_fields(body, kInventoryEnableRules); !ok) return fail(ok.error());
  // The number is read without a test of its own; the field rules checked just above guarantee its
  // kind, so the check must stay first.
  return InventoryEnableRequest{text_member(body, "productId"), body["priceCost"].get<double>()};
}

Result<std::vector<Json>> select_active_classify_rows(DbConn& conn, std::string_view shop_id,
                                                      std::string_view classify_id) {
  // This variant is built in code, so it is answered without a store query.
  if (shop_id == classify_id) return std::vector<Json>{build_repair_service_product(shop_id)};
  return select_products_with_columns(conn,
                                      {StoreFilter::Eq("active", true), StoreFilter::Eq("classifyId", std::string(classify_id)),
                                       StoreFilter::Eq("shopId", std::string(shop_id))},
                                      std::nullopt, {});
}

Result<Json> disable_inventory(DbConn& conn, const Session& session, const std::string& product_id,
                               std::span<const EventListener> listeners) {
  auto row = switchable_row(conn, session, product_id, "Không thể tắt quản lý tồn kho cho sản phẩm loại combo");
  if (!row) return fail(row.error());
  // Leaving here keeps a repeated request from raising a second event and recording the stock
  // movement twice.
  if (!truthy_field(*row, "enableInventory")) return Json::object();
  const Json off = {{"noInventory", 0}, {"enableInventory", false}, {"outOfStock", false}};
  if (auto ok = write_classify_unit_values(conn, *row, text_member(*row, "classifyId"), {.fixed = off}); !ok)
    return fail(ok.error());
  // The row is moved into the payload, so this must follow the write that reads it. It still holds
  // the stock from before the switch, which the store no longer has.
  Json payload = {{"product", std::move(*row)}, {"employeeId", session.ownerId}, {"time", format_now_iso()}};
  emit_event_with(listeners, conn, session, kDisableInventoryProduct, payload);
  return Json::object();
}

Result<Json> enable_inventory(DbConn& conn, const Session& session, const InventoryEnableRequest& request,
                              std::span<const EventListener> listeners) {
  auto row = switchable_row(conn, session, request.product_id, "Không thể đặt tồn kho cho sản phẩm loại combo");
  if (!row) return fail(row.error());
  // Enabling again would wipe the stock the variant keeps.
  if (truthy_field(*row, "enableInventory")) return variant_rows_answer(conn, session, *row);
  // Brings the cost down to one base unit: 120000 for a row of ratio 12 gives 10000, from which a
  // unit of ratio 1 gets 10000 and the named row its 120000 again.
  const double base_cost = request.price_cost / unit_ratio_of(*row);
  const ClassifyUnitValues on{.base_cost = base_cost, .fixed = {{"noInventory", 0}, {"enableInventory", true}}};
  if (auto ok = write_classify_unit_values(conn, *row, text_member(*row, "classifyId"), on); !ok)
    return fail(ok.error());
  // The row in memory is brought in line with what was stored, for the event. It takes the
  // requested cost and not base_cost, because this row is priced in its own unit.
  Json& product = *row;
  product["priceCost"] = make_json_number(request.price_cost);
  product["noInventory"] = 0;
  product["enableInventory"] = true;
  // Read before the event goes out, so a failed read returns without raising it, and changes made
  // by listeners do not show in the answer.
  auto answer = variant_rows_answer(conn, session, product);
  if (!answer) return fail(answer.error());
  Json payload = {{"product", product}, {"time", format_now_iso()}, {"productBeforeUpdate", product}};
  emit_event_with(listeners, conn, session, kEnableInventoryProduct, payload);
  return answer;
}

}  // namespace mirel
