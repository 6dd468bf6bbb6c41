/*
 * Builds the return order for goods brought back in excess and hands it to the return-order
 * writer. The record and lines are drafted from the input, the products are loaded and checked,
 * and only then are the lines priced, the totals and stock changes worked out and the draft
 * assembled. Each step relies on what earlier ones put into the lines or record, so the order has
 * to be kept. The first failing step returns its error before the writer is called.
 */
#include "modules/rent_order/recall_return_order.hpp"

#include <string>
#include <utility>
#include <vector>

#include "modules/orders/line_products.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/recall_lines.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The record before its lines are priced, keys in their stored order.
Json recall_return_record(const Session& session, const RentRecallReturn& in) {
  // One value fills productAmount, moneyPay and netAmount, so a recall worth 130 is recorded as a
  // fully paid return of 130 with no fee or discount between them.
  const Json amount = make_json_number(in.value);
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
              {"contactId", clone_field_value(in.rental, "contactId")},
              {"parentId", nullptr},
              {"extraInfo", {{"moneyFromRecall", amount}}}};
}

// Each line's priceCost from its product (null when the product has none).
void price_recall_lines(std::vector<Json>& lines, const Json& products) {
  for (Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    line["priceCost"] = product != nullptr ? clone_field_value(*product, "priceCost") : Json(nullptr);
  }
}

}  // namespace

Result<StoredReturnOrder> store_rent_recall_return(DbConn& conn, const Session& session,
                                                   const RentRecallReturn& in) {
  Json record = recall_return_record(session, in);
  std::vector<Json> lines = build_rent_recall_return_lines(in.recalls);
  auto products = load_line_products(conn, session.shopId, lines);
  if (!products) return fail(products.error());
  // Comes before pricing, so a product that is gone is refused and not carried on with a null
  // cost.
  if (auto st = check_line_products_exist(conn, lines, *products); !st) return fail(st.error());
  price_recall_lines(lines, *products);
  if (auto st = fill_lines_from_products(lines, *products); !st) return fail(st.error());
  record["orderCode"] = "HT-" + random_order_letters();
  // Needs the priceCost just set on each line, and the record's productAmount to work out each
  // line's share.
  set_order_profit(record, compute_rent_order_totals(lines, record));
  record["orderId"] = generate_uuid();
  record["rewardPoint"] = 0;
  // Stock changes and goods summary are built while lines and products are still held here; both
  // are moved into the draft below and must not be read after that.
  Json stock = build_stock_in_changes(lines, map_base_unit_products_of(*products));
  build_order_meta_info(record, lines, *products);
  return create_return_order_record(conn, ReturnOrderDraft{.context = new_shop_record(session, Json::object()),
                                                           .order = std::move(record),
                                                           .lines = std::move(lines),
                                                           .shopId = session.shopId,
                                                           .employeeId = in.employeeId,
                                                           .contact = in.customer,
                                                           .shop = in.shop,
                                                           .products = std::move(*products),
                                                           .stockChanges = std::move(stock)});
}

}  // namespace mirel
