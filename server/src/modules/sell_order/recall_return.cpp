/*
 * Turns the goods a customer gives back into a stored return order. The item values are summed for
 * the order and the items turned into lines; the shop's products then supply the costs, product
 * data and stock changes, and create_return_order_record receives everything in one draft. A
 * failure on the way is returned at once, so the draft is handed over only after the earlier steps
 * have passed.
 */
#include "modules/sell_order/recall_return.hpp"

#include <utility>

#include "modules/orders/line_products.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Three items at 20000 come to 60000.
double recall_item_value(const Json& item) {
  return number_field(item, "itemQuantity") * number_field(item, "price");
}

Json recall_return_record(const Session& session, const RecallReturnInput& in, double value) {
  // One amount fills productAmount, moneyPay, netAmount and moneyFromRecall, so the return stands
  // as paid in full.
  const Json amount = make_json_number(value);
  // The orderId is made anew on each call, so storing the same input twice gives two orders.
  return Json{{"shopId", session.shopId},
              {"employeeId", in.employeeId},
              {"productAmount", amount},
              {"moneyPay", amount},
              {"netAmount", amount},
              {"typeOfMoneyId", in.typeOfMoneyId},
              {"time", in.time},
              {"note", "Khách trả lại hàng thừa"},
              {"noteImages", Json::array()},
              {"otherFee", 0},
              {"contactId", clone_field_value(in.soldOrder, "contactId")},
              {"parentId", nullptr},
              {"extraInfo", {{"moneyFromRecall", amount}}},
              {"orderCode", "HT-" + random_order_letters()},
              {"orderId", generate_uuid()},
              {"rewardPoint", 0}};
}

}  // namespace

double sum_recall_value(const Json& recalls) {
  double sum = 0;
  if (!recalls.is_array()) return sum;
  // Skips what is no object, as build_recall_return_lines does, so the order's amount matches the
  // sum of its lines' productAmount.
  for (const Json& item : recalls)
    if (item.is_object()) sum += recall_item_value(item);
  return sum;
}

std::vector<Json> build_recall_return_lines(const Json& recalls) {
  std::vector<Json> lines;
  if (!recalls.is_array()) return lines;
  for (const Json& item : recalls) {
    if (!item.is_object()) continue;
    lines.push_back(Json{{"parentLineId", nullptr},
                         {"productId", clone_field_value(item, "productId")},
                         {"productAmount", make_json_number(recall_item_value(item))},
                         {"priceReal", clone_field_value(item, "price")},
                         {"quantity", clone_field_value(item, "itemQuantity")},
                         {"kindOfOrder", kOrderKindReturn},
                         {"note", nullptr}});
  }
  return lines;
}

std::optional<Json> read_product_price_cost(const Json* product) {
  if (product == nullptr || !product->is_object()) return std::nullopt;
  const Json* cost = member_of(*product, "priceCost");
  // A missing priceCost gives none, a stored null is passed on; store_recall_return_order writes
  // null on the line in both cases.
  if (cost == nullptr) return std::nullopt;
  return *cost;
}

Result<StoredReturnOrder> store_recall_return_order(DbConn& conn, const Session& session,
                                                    const RecallReturnInput& input) {
  const double value = sum_recall_value(input.recalls);
  std::vector<Json> lines = build_recall_return_lines(input.recalls);
  auto products = load_line_products(conn, session.shopId, lines);
  if (!products) return fail(products.error());
  // The check comes before the costs are read, because a product absent from the map would
  // otherwise just give a null priceCost.
  if (auto st = check_line_products_exist(conn, lines, *products); !st) return fail(st.error());
  for (Json& line : lines) {
    const std::string id = read_string_field(line, "productId");
    line["priceCost"] = read_product_price_cost(member_of(*products, id)).value_or(nullptr);
  }
  if (auto st = attach_product_info_to_lines(lines, *products); !st) return fail(st.error());
  Json record = recall_return_record(session, input, value);
  // The costs are already on the lines here; the -1 marks a return where derive_pre_order_lines
  // passes 1 for a sale.
  set_order_profit(record, allocate_order_amounts_to_lines(lines, lines.size(), record, -1));
  // Stock changes are built from the products while the map is still whole; it is moved into the
  // draft below.
  Json stock = build_stock_in_changes(lines, map_base_unit_products(*products));
  build_meta_products(record, lines, *products);
  // The record, lines, products and stock changes are moved away here, so nothing may read them
  // afterwards.
  return create_return_order_record(conn, ReturnOrderDraft{.context = new_shop_record(session, Json::object()),
                                                           .order = std::move(record),
                                                           .lines = std::move(lines),
                                                           .shopId = session.shopId,
                                                           .employeeId = input.employeeId,
                                                           .contact = clone_object_or_empty(&input.contact),
                                                           .shop = input.shop,
                                                           .products = std::move(*products),
                                                           .stockChanges = std::move(stock)});
}

}  // namespace mirel
