/*
 * Turns the raw body of an order edit into a checked request, then carries that edit through to
 * the stored order. One SellOrderEdit is passed by reference from step to step: start_edit fills
 * it from the request, load_and_check_sell_order_edit comes next, and the later steps read and
 * extend what the earlier ones left in it. The order of the steps matters, since products must be
 * loaded before costs are set and costs must be set before profit and the change list are taken.
 * The first failing step ends the run with its error. A stock shortage is no error but an outcome
 * of its own, returned before store_sell_order_edit is reached.
 */
#include "modules/sell_order/sell_update.hpp"

#include <array>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/reward_points.hpp"
#include "modules/orders/amount_checks.hpp"
#include "modules/orders/campaign_checks.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/sell_order/line_rules.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/sell_order/order_body_rules.hpp"
#include "modules/sell_order/order_changes.hpp"
#include "modules/orders/point_redemption.hpp"
#include "modules/sell_order/recall_info.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/sell_order/stock_products.hpp"
#include "modules/sell_order/update_costs.hpp"
#include "modules/sell_order/update_refusals.hpp"
#include "modules/sell_order/update_writes.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;

// Built once, on the first call, from a copy of the shared rules, so the two keys added here do
// not leak into the list other users of sell_order_body_rules get.
const std::vector<FieldRule>& update_body_rules() {
  static const std::vector<FieldRule> rules = [] {
    std::vector<FieldRule> list = sell_order_body_rules();
    list.push_back({"orderId", K::Text, true, false});
    list.push_back({"refundData", K::Object, false, false});
    return list;
  }();
  return rules;
}

// Applied to the inside of refundData, and only when the body carries it; the body rules above ask
// no more of it than to be an object.
constexpr std::array<FieldRule, 2> kUpdateRefundRules = {{
    {"moneyPay", K::NonNegativeNumber, true, false},
    {"typeOfMoneyId", K::Text, true, true},
}};

// Starts from an explicit object so that an empty product set becomes {} and not null.
Json entries_as_object(const ProductEntries& entries) {
  Json object = Json::object();
  for (const auto& [id, product] : entries) object[id] = product;
  return object;
}

// Steps shared with creation: points, products, redemption, campaigns and
// amounts, the repair cost or the product summary and recall list.
Status prepare_new_order(DbConn& conn, const Session& session, SellOrderEdit& edit, ProductEntries& old_stock) {
  // Shop and employee are set before the merge below, so the points are computed for the session's
  // shop and never for a shopId sent in the body.
  edit.body["shopId"] = session.shopId;
  edit.body["employeeId"] = edit.employeeId;
  // The points need the whole order, so the sent fields are laid over the stored row instead of
  // being used alone.
  const Json projected = merge_object_fields(&edit.stored, edit.body);
  // No return order and no recalled money take part in an edit, hence false and 0; complete() in
  // the status service passes the real values.
  edit.body["rewardPoint"] = make_json_number(compute_reward_points(projected, edit.shop, edit.contact, false, 0));
  auto products = load_line_products(conn, session.shopId, edit.lines);
  if (!products) return fail(products.error());
  edit.products = std::move(*products);
  // The products of the old lines are loaded as well, because a product dropped by the edit is no
  // longer among the new lines yet its goods may have to move back.
  auto stock = load_stock_products_for_lines(conn, session.shopId, read_order_lines(edit.stored));
  if (!stock) return fail(stock.error());
  old_stock = std::move(*stock);
  edit.oldStockProducts = entries_as_object(old_stock);
  // The checks run from here in a fixed order, which decides the refusal a body with several
  // faults gets: a missing product is reported before a bad redemption, a campaign or an amount.
  if (auto exist = check_line_products_exist(conn, edit.lines, edit.products); !exist) return exist;
  if (auto redeem = check_point_redemption(edit.body, edit.shop, edit.contact, &edit.stored); !redeem) return redeem;
  if (auto camps = check_order_campaigns_on_update(edit.body, edit.shop, edit.contact, edit.stored); !camps)
    return camps;
  if (auto amounts = check_order_amounts(edit.body, edit.lines); !amounts) return amounts;
  // A repair ends here: it takes its cost from the note and gets neither a product summary nor a
  // recall list.
  if (integer_field(edit.body, "kindOfOrder") == kOrderKindRepair) {
    set_repair_cost_from_note(session.shopId, edit.lines, edit.products);
    return {};
  }
  build_meta_products(edit.body, edit.lines, edit.products);
  const Json* settings = member_of(edit.shop, "saleSettings");
  // Without the manualRecall setting the list is derived again from the new lines on every edit;
  // only shops that set it reach the code below.
  if (settings == nullptr || !truthy_field(*settings, "manualRecall")) {
    return build_need_recall_info(conn, edit.body, edit.lines, edit.products, session.shopId);
  }
  // A recall list kept by hand survives an edit that does not send one.
  const Json* stored_extra = member_of(edit.stored, "extraInfo");
  // Both extraInfo objects may be absent, so each level is looked up by pointer before it is read.
  const Json* stored_recall = stored_extra != nullptr ? member_of(*stored_extra, "needRecallInfo") : nullptr;
  const Json* body_extra = member_of(edit.body, "extraInfo");
  const Json* body_recall = body_extra != nullptr ? member_of(*body_extra, "needRecallInfo") : nullptr;
  // A list that was sent wins. Otherwise the stored one is merged in beside the other extraInfo
  // keys of the body: {"a": 1} becomes {"a": 1, "needRecallInfo": stored list}.
  if (is_json_truthy(stored_recall) && !is_json_truthy(body_recall)) {
    edit.body["extraInfo"] = merge_object_fields(body_extra, Json{{"needRecallInfo", *stored_recall}});
  }
  return {};
}

// The money of the new lines: costs, the order's amounts spread over them,
// the order's cost and profit, and the product data each line carries.
Status recompute_line_money(SellOrderEdit& edit, std::span<const Json> old_lines) {
  // Cost prices come first because the allocation below returns the cost total from which the
  // order's profit is set.
  set_line_cost_prices(edit.lines, edit.products);
  const double cost = allocate_order_amounts_to_lines(edit.lines, edit.lines.size(), edit.body, 1);
  set_order_profit(edit.body, cost);
  if (auto info = attach_product_info_to_lines(edit.lines, edit.products); !info) return info;
  // Taken again although the caller has already compared once: that comparison ran before these
  // costs and profits were in place, and the list kept in the edit has to include them.
  edit.changes = collect_order_changes(edit.body, edit.lines, edit.stored, old_lines);
  return {};
}

// Goods that already left the stock (delivering or received orders) move
// again by the difference of the lines; none may fall below its floor.
Result<std::optional<StockShortage>> apply_stock_difference(SellOrderEdit& edit, std::span<const Json> old_lines,
                                                            const ProductEntries& old_stock) {
  // In any other status the goods have not left, so stockChanges stays the empty object set by
  // start_edit. For goods already out, raising a line from 3 to 5 pieces asks the stock for 2
  // more, not for 5.
  if (edit.storedStatus != kOrderDelivering && edit.storedStatus != kOrderCompleted) return std::nullopt;
  const Json stock_base = map_base_unit_products(old_stock);
  const Json line_base = map_base_unit_products(edit.products);
  // Two product maps are needed: one covers what the old lines took, the other what the new lines
  // take.
  edit.stockChanges = build_update_stock_changes(old_lines, edit.lines, stock_base, line_base);
  // The shortage travels as a value inside a successful Result, so the caller can tell it from a
  // failure.
  if (auto shortage = check_stock_limits(line_base, edit.stockChanges, edit.lines)) return shortage;
  // Adjusts costs using the stock changes, so it has to follow their calculation.
  update_line_costs(edit.body, edit.lines, edit.products, edit.stockChanges);
  if (auto same = ensure_line_ingredients_unchanged(old_lines, edit.oldStockProducts, edit.lines, edit.products); !same)
    return fail(same.error());
  // The cost update above may have altered body and lines, so the list made in
  // recompute_line_money is replaced.
  edit.changes = collect_order_changes(edit.body, edit.lines, edit.stored, old_lines);
  return std::nullopt;
}

// Works on copies, leaving the request untouched. An edit that names no employee, or an empty one,
// is booked on the session's ownerId.
SellOrderEdit start_edit(const Session& session, const SellOrderUpdateRequest& request) {
  SellOrderEdit edit;
  edit.body = request.body;
  edit.lines = request.lines;
  edit.orderId = read_string_field(edit.body, "orderId");
  edit.contactId = read_string_field(edit.body, "contactId");
  edit.refundData = clone_field_value(edit.body, "refundData");
  edit.employeeId = nonempty_text_member(edit.body, "employeeId").value_or(session.ownerId);
  edit.stockChanges = Json::object();
  return edit;
}

}  // namespace

// Consumes the caller's body: it is trimmed in place, loses its lines and is finally moved into
// the request, so the caller must not read it afterwards.
Result<SellOrderUpdateRequest> read_sell_order_update(Json& body) {
  if (!body.is_object()) body = Json::object();
  if (auto ok = trim_and_check_fields(body, update_body_rules()); !ok) return fail(ok.error());
  // Strict comparison: the text "true" or the number 1 does not trigger the address rule.
  const Json* delivery = member_of(body, "enableDelivery");
  if (delivery != nullptr && *delivery == Json(true) && !body.contains("addressToShip")) return fail_code("validate");
  if (const Json* refund = member_of(body, "refundData")) {
    if (auto ok = check_fields(*refund, kUpdateRefundRules); !ok) return fail_code("validate");
  }
  // Runs before the body is moved below, because it takes the lines out of that same object.
  auto lines = take_and_validate_sell_lines(body, kSellLineRules, 1);
  if (!lines) return fail(lines.error());
  return SellOrderUpdateRequest{.body = std::move(body), .lines = std::move(*lines)};
}

// Uses the standard listener table; the other entry point lets a caller pass its own.
OrderResult update_sell_order(DbConn& conn, const Session& session, const SellOrderUpdateRequest& request) {
  return update_sell_order_with(LISTENERS, conn, session, request);
}

// Result for the caller: an error for a refusal, otherwise an OrderOutcome holding either the
// shortage or the stored order.
OrderResult update_sell_order_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                                   const SellOrderUpdateRequest& request) {
  SellOrderEdit edit = start_edit(session, request);
  if (auto checked = load_and_check_sell_order_edit(conn, session, edit); !checked) return fail(checked.error());
  ProductEntries old_stock;
  if (auto prepared = prepare_new_order(conn, session, edit, old_stock); !prepared) return fail(prepared.error());
  const std::vector<Json> old_lines = read_order_lines(edit.stored);
  // Compared before recompute_line_money, so the costs and profit worked out there cannot by
  // themselves turn an unchanged order into an edit.
  if (collect_order_changes(edit.body, edit.lines, edit.stored, old_lines).empty()) return fail_code("NO_DATA_CHANGE");
  if (auto money = recompute_line_money(edit, old_lines); !money) return fail(money.error());
  // Two layers to unpack: an empty Result is a refusal, while a Result holding a filled optional
  // is a shortage.
  auto shortage = apply_stock_difference(edit, old_lines, old_stock);
  if (!shortage) return fail(shortage.error());
  if (*shortage) return OrderOutcome{std::move(**shortage)};
  auto stored = store_sell_order_edit(conn, session, edit, listeners);
  if (!stored) return fail(stored.error());
  return OrderOutcome{std::move(*stored)};
}

}  // namespace mirel
