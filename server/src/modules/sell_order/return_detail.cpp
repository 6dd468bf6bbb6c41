/*
 * Builds a return order from two reads of the same id: the stored row is the base, and the loaded
 * detail supplies the parts added to it. The route then appends the code of the parent order. An
 * id the shop does not have travels as an empty optional, which the route turns into a refusal.
 */
#include "modules/sell_order/return_detail.hpp"

#include <array>

#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/order_records.hpp"

namespace mirel {

namespace {

constexpr std::array<std::string_view, 3> kDetailParts = {"Contact", "SellLines", "OrderPays"};

// The order's parent code: none when it names no parent, null when the
// parent is gone.
Result<std::optional<Json>> parent_order_code(DbConn& conn, std::string_view shop_id, const Json& order) {
  const std::optional<std::string> parent_id = read_opt_string_field(order, "parentId");
  if (!parent_id || parent_id->empty()) return std::optional<Json>();
  auto parent = find_sell_order_by_id(conn, shop_id, *parent_id);
  if (!parent) return fail(parent.error());
  // The optional is filled with a JSON null here: the caller adds parentOrderCode whenever the
  // optional is filled, so a lost parent shows as null, while an order without a parent gets no
  // such key.
  if (!*parent) return std::optional<Json>(Json());
  return std::optional<Json>(Json(pick_order_code(**parent)));
}

}  // namespace

Result<std::optional<Json>> load_return_order_detail(DbConn& conn, std::string_view shop_id,
                                                     std::string_view order_id) {
  auto stored = find_sell_order_by_id(conn, shop_id, order_id);
  if (!stored || !*stored) return stored;
  auto loaded = load_sell_order_detail(conn, shop_id, order_id);
  if (!loaded) return fail(loaded.error());
  const Json detail = *loaded ? std::move(**loaded) : Json::object();
  Json& order = **stored;
  for (std::string_view key : kDetailParts) order[std::string(key)] = clone_field_value(detail, key);
  const Json* extra = get_object_field(detail, "extraInfo");
  if (extra && extra->contains("posDebtOffset")) {
    // This is the one key taken from the detail's extraInfo; merging it in, rather than assigning
    // the object, keeps the other stored keys.
    const Json patch = {{"posDebtOffset", (*extra)["posDebtOffset"]}};
    auto current = order.find("extraInfo");
    order["extraInfo"] = merge_object_fields(current == order.end() ? nullptr : &*current, patch);
  }
  return stored;
}

Result<Json> return_order_detail(DbConn& conn, const Session& session, const std::string& return_id) {
  auto loaded = load_return_order_detail(conn, session.shopId, return_id);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  Json& order = **loaded;
  auto code = parent_order_code(conn, session.shopId, order);
  if (!code) return fail(code.error());
  if (*code) order["parentOrderCode"] = std::move(**code);
  return Json{{"returnOrder", std::move(order)}};
}

}  // namespace mirel
