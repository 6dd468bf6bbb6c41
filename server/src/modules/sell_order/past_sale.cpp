/*
 * Turns one past sale into a completed cash order and stores it. The lines and their sums are
 * built first, the order is built from them, and the shared derive step completes both in memory.
 * Only then are the lines and the order row inserted and the customer's and products' counters
 * raised. The steps share one PastSaleLines, and building the order may mark its lines, so that
 * has to happen before they are inserted. The first error ends the work and is returned.
 */
#include "modules/sell_order/past_sale.hpp"

#include "modules/contact/sale_counters.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_search_text.hpp"
#include "modules/product/order_line_counters.hpp"
#include "modules/sell_order/order_insert.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The lines' SellLines fields, the products by id and the order's sums.
struct PastSaleLines {
  std::vector<Json> lines;
  // A product sold on two lines has one entry here but two in lines.
  Json products = Json::object();  // productId text -> Products row
  // Kept as plain doubles while summing; they become JSON numbers only when the order is built.
  double amount = 0, cost = 0;
};

// Keeps the product's list price in price and the price actually paid in priceReal. With a cost of
// 70 and 2 pieces sold at 100, productAmount and netAmount are 200, moneyCost 140 and moneyProfit
// 60. The product pointer must be set, as it is read at once.
Json past_sale_line(const PastSaleLine& line) {
  const Json& product = *line.product;
  const double line_amount = line.price * line.quantity;
  const double line_cost = number_field(product, "priceCost") * line.quantity;
  Json fields{{"productId", field_or_null(product, "productId")},
              {"price", field_or_null(product, "price")},
              {"priceCost", field_or_null(product, "priceCost")},
              {"priceReal", json_number_integers_below_2_53(line.price)},
              {"quantity", json_number_integers_below_2_53(line.quantity)},
              {"productAmount", json_number_integers_below_2_53(line_amount)},
              {"netAmount", json_number_integers_below_2_53(line_amount)},
              {"moneyCost", json_number_integers_below_2_53(line_cost)},
              {"moneyProfit", json_number_integers_below_2_53(line_amount - line_cost)},
              {"classifyId", field_or_null(product, "classifyId")},
              {"ratioToBaseUnit", field_or_null(product, "ratioToBaseUnit")}};
  // The note key is left out altogether when the sale has none.
  if (line.note) fields["note"] = *line.note;
  return fields;
}

// Sums the same products of price or cost and quantity that each line stores, so the order's
// totals agree with its lines. No lines give zero sums.
PastSaleLines past_sale_lines(const PastSale& sale) {
  PastSaleLines out;
  for (const PastSaleLine& line : sale.lines) {
    out.products[read_string_field(*line.product, "productId")] = *line.product;
    out.lines.push_back(past_sale_line(line));
    out.amount += line.price * line.quantity;
    out.cost += number_field(*line.product, "priceCost") * line.quantity;
  }
  return out;
}

// The sale's own keys: who, the cash paid on paper, the amounts, its code,
// time, products and metaInfo (build_meta_products marks treatment lines).
Json past_sale_order(const Session& session, const PastSale& sale, PastSaleLines& sold) {
  // A scratch object for build_meta_products; productIds and metaInfo are read back from it below,
  // with the import mark set beforehand.
  Json summary{{"metaInfo", Json{{"metaProducts", Json::array()}, {"importedFromExcel", true}}}};
  build_meta_products(summary, sold.lines, sold.products);
  const Json amount = json_number_integers_below_2_53(sold.amount);
  // The owner stands as both employee and creator, whoever runs the import. One amount fills the
  // product, net, paid and received fields, so the order shows no debt.
  return Json{{"shopId", session.shopId},
              {"orderId", sale.orderId},
              {"employeeId", session.ownerId},
              {"createdById", session.ownerId},
              {"contactId", field_or_null(*sale.customer, "contactId")},
              {"typeOfMoneyId", kCashSource},
              {"statusOfOrder", kOrderCompleted},
              {"productAmount", amount},
              {"netAmount", amount},
              {"moneyPay", amount},
              {"moneyFromCustomer", amount},
              {"moneyProfit", json_number_integers_below_2_53(sold.amount - sold.cost)},
              {"moneyCost", json_number_integers_below_2_53(sold.cost)},
              {"orderCode", random_order_letters()},
              {"time", sale.time},
              {"productIds", summary["productIds"]},
              {"metaInfo", summary["metaInfo"]},
              {"kindOfOrder", kOrderKindSale}};
}

// A stored time (any store form) in milliseconds; 0 when missing or unreadable.
std::int64_t stored_time_millis(const Json* value) {
  if (value == nullptr) return 0;
  auto text = normalize_time_value(*value);
  if (!text) return 0;
  return parse_rfc3339_exact_millis(*text).value_or(0);
}

// The sale counted for its customer and products through the contact's and
// the products' own steps; the customer's last order when this one is later
// than the recorded one (an equal time keeps it).
Status count_past_sale(DbConn& conn, const PastSale& sale, const Json& order, const Json& lines,
                       const Json& products) {
  // The customer row is the one the caller handed over and is not read again here. When several
  // sales of one customer are recorded in turn, the comparison below is only as current as that
  // row.
  const Json& customer = *sale.customer;
  const std::string contact_id = read_string_field(customer, "contactId");
  const Json order_time = order["time"];
  if (auto counted = count_completed_sale(conn, contact_id, order, &customer, &order_time); !counted) return counted;
  const Json* last_order = member_of(customer, "lastOrderInfo");
  // A customer without a readable last order counts as time 0, so a sale with a positive time is
  // recorded. A sale at 1000 replaces one at 900 but not one at 1000.
  if (stored_time_millis(last_order != nullptr && last_order->is_object() ? member_of(*last_order, "time")
                                                                          : nullptr) < sale.timeMillis) {
    const Json written{{"orderId", order["orderId"]}, {"time", sale.writtenTime}, {"SellLines", lines}};
    if (auto recorded = write_last_order_info(conn, contact_id, written, products); !recorded) return recorded;
  }
  // The products are counted in either case, also when the customer's last order stays as it was.
  return count_new_order_lines(conn, kOrderCompleted, lines);
}

}  // namespace

Status record_past_sale(DbConn& conn, const Session& session, const PastSale& sale) {
  PastSaleLines sold = past_sale_lines(sale);
  Json order = past_sale_order(session, sale, sold);
  const Json time = sale.time;
  // Runs before the inserts because it works on the order and lines still in memory.
  derive_order_figures(order, sold.lines, *sale.customer, time, kOrderCompleted, kOrderKindSale,
                       OrderSearchParts{.contactCode = true, .extraPhones = true});
  // Set after the derive step so that these three values stand in the stored row. Two lines of one
  // product count as 2.
  order["noProduct"] = sold.lines.size();
  order["trackingTime"] = Json{{std::to_string(kOrderCompleted), sale.writtenTime}};
  order["typeOfMoneyIds"] = Json::array({kCashSource});

  const std::string contact_id = read_string_field(*sale.customer, "contactId");
  const LineOwner owner{.shopId = session.shopId,
                        .orderId = sale.orderId,
                        .employeeId = session.ownerId,
                        .contactId = contact_id,
                        .time = time,
                        .changeStatusTime = time,
                        .orderStatus = kOrderCompleted,
                        .kindOfOrder = kOrderKindSale};
  // The lines are written before the order row, and the counting comes last, so no counter moves
  // unless both inserts succeeded.
  if (auto written = insert_order_lines(conn, owner, sold.lines); !written) return fail(written.error());
  if (auto written = insert_row_only(conn, "SellOrders", order); !written) return fail(written.error());
  return count_past_sale(conn, sale, order, Json(sold.lines), sold.products);
}

}  // namespace mirel
