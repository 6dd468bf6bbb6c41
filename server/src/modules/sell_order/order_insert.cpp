/*
 * Turns a prepared order and its lines into stored rows and an event payload. insert_sell_order
 * first has derive_order_figures complete the order in place, then writes the lines, the order row
 * and, if money was paid, a payment. The rest assembles the payload from the row the store gave
 * back, and much of the input is moved into it, so the order of those last steps matters.
 */
#include "modules/sell_order/order_insert.hpp"

#include <optional>
#include <string>
#include <utility>

#include "modules/orders/lines.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "modules/orders/order_search_text.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// The status times of a new order: trackingTime holds the entry of the
// status it starts in; status 4 and 5 also stamp their own time column.
void stamp_start_status(Json& order, std::int64_t status, const Json& time) {
  // The delivering case writes a key inside trackingTime, so there must be an object to write
  // into.
  if (!truthy_field(order, "trackingTime")) order["trackingTime"] = Json::object();
  const std::string key = std::to_string(status);
  switch (status) {
    case kOrderWaiting:
    case kOrderConfirmed:
    case kOrderCompleted:
      if (status == kOrderCompleted) order["receivedTime"] = time;
      // Replaces the whole object, so entries the body brought are dropped; the delivering case
      // below adds its entry and keeps them.
      order["trackingTime"] = Json{{key, time}};
      break;
    case kOrderDelivering:
      order["deliveringTime"] = time;
      order["trackingTime"][key] = time;
      break;
    default:
      break;
  }
}

// A repair is found by its device name; any other order by its note and the
// notes of its lines.
std::string new_order_search_text(const Json& order, std::span<const Json> lines, const Json& contact,
                                  std::int64_t kind, OrderSearchParts parts) {
  std::vector<std::optional<std::string>> extras;
  if (kind == kOrderKindRepair) {
    extras.push_back(read_repair_device_name(lines));
  } else {
    std::string line_notes;
    // A space goes between notes even when one is empty: "red", "" and "big" become "red", two
    // spaces, "big".
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) line_notes += ' ';
      line_notes += read_string_field(lines[i], "note");
    }
    extras.push_back(read_string_field(order, "note"));
    extras.push_back(std::move(line_notes));
  }
  return build_order_search_text(read_string_field(order, "orderCode"), read_string_field(order, "optionOrderCode"),
                                 contact, parts, extras);
}

}  // namespace

// The codes, notes, moneyPay and typeOfMoneyId must already be in `order`, because the search text
// and the money types are read from it.
void derive_order_figures(Json& order, std::span<const Json> lines, const Json& contact, const Json& time,
                          std::int64_t status, std::int64_t kind, OrderSearchParts search_parts) {
  double quantity = 0;
  // Quantities may be fractions: lines of 2 and 1.5 give 3.5.
  for (const Json& line : lines) quantity += number_field(line, "quantity");
  order["noQuantity"] = make_json_number(quantity);
  order["noProduct"] = collect_line_product_ids(lines).size();
  order["turnVisit"] = make_json_number(number_field(contact, "numberOfVisit") + 1);
  order["changeStatusTime"] = time;
  stamp_start_status(order, status, time);
  order["textSearch"] = new_order_search_text(order, lines, contact, kind, search_parts);
  // An order with nothing paid gets an empty list, even if it names a money type.
  order["typeOfMoneyIds"] =
      number_field(order, "moneyPay") > 0 ? Json::array({clone_field_value(order, "typeOfMoneyId")}) : Json::array();
}

namespace {

// The customer as the answer shows it: a completed order paid in part adds
// its unpaid part to debtFromBuyer (the contact listener writes the debt).
Json customer_with_order_debt(const Json& contact, const Json& stored, std::int64_t status) {
  // Works on a copy, so the contact passed in keeps its own debt figure.
  Json shown = contact;
  const double net = number_field(stored, "netAmount");
  const double paid = number_field(stored, "moneyPay");
  // With a debt of 100, a net amount of 500 and 200 paid, the answer shows 400. An order paid in
  // full or beyond leaves the debt as it was, so an overpayment does not lower it.
  if (status == kOrderCompleted && net > paid) {
    shown["debtFromBuyer"] = make_json_number(number_field(contact, "debtFromBuyer") + net - paid);
  }
  return shown;
}

}  // namespace

// The contact, shop id and employee id are a reference and views, so what they refer to must live
// until this returns.
Result<Json> insert_sell_order(DbConn& conn, NewSellOrder input) {
  Json& order = input.order;
  const std::string order_id = read_string_field(order, "orderId");
  const std::string contact_id = read_string_field(order, "contactId");
  const std::int64_t status = integer_field(order, "statusOfOrder");
  const std::int64_t kind = integer_field(order, "kindOfOrder");
  // Has to come before the order row is inserted, since the figures are stored as part of that
  // row.
  derive_order_figures(order, input.lines, input.contact, input.time, status, kind);

  // A new order last changed status when it was made, so its lines take the order time for both
  // times.
  const LineOwner owner{.shopId = input.shopId,
                        .orderId = order_id,
                        .employeeId = input.employeeId,
                        .contactId = contact_id,
                        .time = input.time,
                        .changeStatusTime = input.time,
                        .orderStatus = status,
                        .kindOfOrder = kind};
  if (auto written = insert_order_lines(conn, owner, input.lines); !written) return fail(written.error());
  auto stored = insert_row(conn, "SellOrders", order);
  if (!stored) return fail(stored.error());

  const double money_pay = number_field(order, "moneyPay");
  // An order with nothing paid gets no payment row, in step with its empty typeOfMoneyIds.
  if (money_pay > 0) {
    auto paid = insert_order_pay(
        conn, OrderPayDraft{.shopId = input.shopId,
                            .orderId = order_id,
                            .typeOfMoneyId = clone_field_value(order, "typeOfMoneyId"),
                            .amount = money_pay,
                            .time = input.time,
                            .payType = status == kOrderCompleted ? kPayAtCompletion : kPayBeforeCompletion,
                            .orderStatus = status,
                            .referName = kReferSellOrder,
                            .moneyFromCustomer = std::nullopt,
                            .employeeId = std::string(input.employeeId)});
    if (!paid) return fail(paid.error());
  }

  Json row = std::move(*stored);
  // Must read the row before SellLines and Contact are added to it and it is moved into the
  // payload.
  Json shown_contact = customer_with_order_debt(input.contact, row, status);
  // Products are attached while input.products is still whole, and before the lines are moved out;
  // the payload takes both afterwards.
  attach_line_products(input.lines, input.products);
  Json lines = Json::array();
  for (Json& line : input.lines) lines.push_back(std::move(line));
  row["SellLines"] = std::move(lines);
  row["Contact"] = std::move(shown_contact);
  // "customer" carries the contact without the raised debt, because the listener that writes the
  // debt must start from the stored figure.
  return Json{{"order", std::move(row)},
              {"customer", input.contact},
              {"shop", std::move(input.shop)},
              {"mapProducts", std::move(input.products)},
              {"inventoryData", std::move(input.stockChanges)},
              {"contextData", std::move(input.context)}};
}

}  // namespace mirel
