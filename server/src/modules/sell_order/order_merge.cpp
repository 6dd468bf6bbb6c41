/*
 * Replaces several confirmed sales of one customer with a single new one. The old orders are read
 * with their lines and payments, checked for parts that cannot be merged, and summed into one
 * record; their lines are merged separately. The new lines are written first, then the payments
 * are copied and the old orders cancelled, and the new order row comes last because it stores the
 * money types found while copying. An error at any step returns at once, so the writes before it
 * need the caller's transaction to be undone.
 */
#include "modules/sell_order/order_merge.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/store.hpp"
#include "modules/orders/amount_checks.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/sell_order/merge_parts.hpp"
#include "modules/orders/order_codes.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/order_search_text.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "modules/sell_order/pre_order_writes.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr FieldRule kMergeRules[] = {{"arrayOrderIds", FieldKind::List, true, true},
                                     {"contactId", FieldKind::Text, true, true}};
// The limit is inclusive: ten ids pass, eleven are refused.
constexpr std::size_t kMaxMergedOrders = 10;

// The confirmed sales of the shop and customer named by the ids, earliest
// first, each with its SellLines and OrderPays rows.
Result<std::vector<Json>> select_orders_to_merge(DbConn& conn, const Session& session,
                                                 const std::vector<std::string>& ids, const std::string& contact_id) {
  using F = StoreFilter;
  // Sorting by time matters to the callers: the last order is the base for the employee and the
  // prices, and the address search runs from the earliest.
  auto rows = select_rows(
      conn, "SellOrders",
      StoreQuery{.filters = {F::In("orderId", std::vector<Json>(ids.begin(), ids.end())),
                             F::Eq("shopId", session.shopId), F::Eq("statusOfOrder", kOrderConfirmed),
                             F::Eq("kindOfOrder", kOrderKindSale), F::Eq("contactId", contact_id)},
                 .order = {StoreOrder{.field = "time"}}});
  if (!rows) return fail(rows.error());
  // An id of another shop or customer, or in another status, brings back fewer rows than ids and
  // refuses the whole merge. A repeated id does too: the ids A and A find one row, and 1 is not 2.
  if (rows->size() != ids.size()) return fail_code("INVALID_DATA");
  // The rows are completed in place, so the later steps find lines and payments inside each order
  // and need no further reads for them.
  for (Json& order : *rows) {
    const std::string order_id = read_string_field(order, "orderId");
    auto lines = select_order_sell_lines(conn, order_id);
    if (!lines) return fail(lines.error());
    auto pays = select_order_pays(conn, order_id);
    if (!pays) return fail(pays.error());
    order["SellLines"] = Json(std::move(*lines));
    order["OrderPays"] = Json(std::move(*pays));
  }
  return rows;
}

// One order with a redeem, promotion or birthday id, or with a topping line, is enough to refuse
// the merge.
Status ensure_merge_supported(const std::vector<Json>& orders) {
  for (const Json& order : orders) {
    if (truthy_field(order, "redeemId") || truthy_field(order, "promotionId") || truthy_field(order, "birthdayId"))
      return fail_code("NOT_YET_SUPPORT_MERGE_ORDER_HAS_MARKETING");
    const std::vector<Json> lines = read_order_lines(order);
    if (std::any_of(lines.begin(), lines.end(), [](const Json& l) { return truthy_field(l, "toppingRootId"); }))
      return fail_code("NOT_YET_SUPPORT_MERGE_ORDER_HAS_TOPPING");
  }
  return {};
}

// The new order's own fields: sums, note, images, labels, appointment,
// address and the base (latest) order's employee and prices.
Json merged_order_record(const Session& session, const std::vector<Json>& orders, const std::string& contact_id,
                         const std::string& time, const std::vector<std::string>& products) {
  // The list must not be empty. merge_pre_orders sees to that by refusing an empty id list, and
  // the select by returning as many orders as ids.
  const Json& base = orders.back();
  double product_amount = 0, net = 0, discount = 0, paid = 0, other_fee = 0, transport_fee = 0;
  Json labels = Json::array();
  Json images = Json::array();
  std::optional<Json> appointment;
  const Json* address = nullptr;
  for (const Json& order : orders) {
    product_amount += number_field(order, "productAmount");
    net += number_field(order, "netAmount");
    discount += number_field(order, "moneyDiscount");
    paid += number_field(order, "moneyPay");
    other_fee += number_field(order, "otherFee");
    transport_fee += number_field(order, "transportFee");
    // A label found on several orders is kept once, while images are appended without looking for
    // repeats.
    for (const Json& label : clone_array_or_empty(member_of(order, "labelIds"))) push_back_if_absent(labels, label);
    for (const Json& image : clone_array_or_empty(member_of(order, "noteImages"))) images.push_back(image);
    // Orders without an appointment are passed over; if none has one, the new order gets null.
    if (const Json* candidate = truthy_member_of(order, "appointmentTime");
        candidate != nullptr && is_earlier_time(appointment, *candidate))
      appointment = *candidate;
    // The first address found is kept, which is that of the earliest order having one. The pointer
    // refers into `orders`, which does not change here.
    if (address == nullptr) address = truthy_member_of(order, "addressToShip");
  }
  // Discounts are carried over as money whatever form they had: an order with 10% off worth 20 and
  // one with 5 off give discountType "$" with a value of 25. The amount paid fills both moneyPay
  // and moneyFromCustomer, and delivery is on exactly when an address was found.
  return Json{{"orderId", generate_uuid()},
              {"shopId", session.shopId},
              {"createdById", session.ownerId},
              {"employeeId", clone_field_value(base, "employeeId")},
              {"contactId", contact_id},
              {"kindOfOrder", kOrderKindSale},
              {"statusOfOrder", kOrderConfirmed},
              {"orderType", 3},
              {"orderCode", random_order_letters()},
              {"time", time},
              {"changeStatusTime", time},
              {"appointmentTime", appointment.value_or(nullptr)},
              {"addressToShip", address != nullptr ? *address : Json(nullptr)},
              {"enableDelivery", address != nullptr},
              {"enableWholeSalePrice", clone_field_value(base, "enableWholeSalePrice")},
              {"priceListId", clone_field_value(base, "priceListId")},
              {"discountType", "$"},
              {"discountValue", make_json_number(discount)},
              {"moneyDiscount", make_json_number(discount)},
              {"productAmount", make_json_number(product_amount)},
              {"netAmount", make_json_number(net)},
              {"moneyPay", make_json_number(paid)},
              {"moneyFromCustomer", make_json_number(paid)},
              {"otherFee", make_json_number(other_fee)},
              {"transportFee", make_json_number(transport_fee)},
              {"note", merged_order_note(orders)},
              {"noteImages", std::move(images)},
              {"labelIds", std::move(labels)},
              {"productIds", Json(products)}};
}

// Copies every payment onto the new order and cancels the merged orders;
// gives the money types of the copies.
Result<Json> move_merged_payments(DbConn& conn, const Session& session, const std::vector<Json>& orders,
                                  const Json& order) {
  // All the merged orders are cancelled with the same time.
  const std::string time = format_now_iso();
  const std::string order_id = text_member(order, "orderId");
  const Json employee = read_string_field(order, "employeeId");
  Json types = Json::array();
  for (const Json& merged : orders) {
    for (const Json& pay : read_object_list(member_of(merged, "OrderPays"))) {
      // Each money type is listed once, in the order the payments are met.
      push_back_if_absent(types, field_or_null(pay, "typeOfMoneyId"));
      // A payment keeps the employee it was booked under; one without takes the new order's
      // employee.
      const Json* own = truthy_member_of(pay, "employeeId");
      if (auto st = insert_pay_copy(conn, session.shopId, order_id, pay, own != nullptr ? *own : employee); !st)
        return fail(st.error());
    }
    // An order is cancelled only after all its payments have been copied.
    if (auto st = cancel_replaced_order(conn, merged, time); !st) return fail(st.error());
  }
  return types;
}

// The products of the merged lines, the checks and figures of the new order
// and its codes, turn and search text; gives the product map.
Result<Json> derive_merged_order(DbConn& conn, const Session& session, const Json& shop, const Json& customer,
                                 Json& order, std::vector<Json>& lines) {
  // The products are loaded first because both the existence check and the line figures below need
  // the map.
  auto products = load_line_products(conn, session.shopId, lines);
  if (!products) return fail(products.error());
  if (auto st = check_line_products_exist(conn, lines, *products); !st) return fail(st.error());
  // Tests the summed amounts against the merged lines, before any code is generated or row
  // written.
  if (auto st = check_order_amounts(order, lines); !st) return fail(st.error());
  if (auto st = derive_pre_order_lines(conn, session.shopId, order, lines, *products); !st) return fail(st.error());
  // The code is generated after the checks, so a refused merge does not get that far. It must be
  // set before the search text, which includes it.
  if (uses_order_code_option(shop)) {
    auto code = generate_order_code(conn, shop, kOrderKindSale);
    if (!code) return fail(code.error());
    order["optionOrderCode"] = std::move(*code);
  }
  // The merged order counts as one visit, however many orders went into it: numberOfVisit 4 gives
  // turn 5.
  order["turnVisit"] = make_json_number(number_field(customer, "numberOfVisit") + 1);
  // The history starts afresh with a single entry, stamped with the new order's time instead of
  // the moment of merging.
  order["trackingTime"] = Json{{std::to_string(kOrderConfirmed), order["time"]}};
  order["textSearch"] =
      build_order_search_text(text_member(order, "orderCode"), format_json_scalar(member_of(order, "optionOrderCode")),
                              customer, OrderSearchParts{.contactCode = true});
  return products;
}

}  // namespace

const std::span<const FieldRule> kMergeOrderRules = kMergeRules;

Result<Json> merge_pre_orders(DbConn& conn, const Session& session, const Json& body,
                              std::span<const EventListener> listeners) {
  const std::vector<std::string> ids = read_string_list(member_of(body, "arrayOrderIds"));
  // Refused before the store is touched, which also bounds the reads made per order further on.
  if (ids.empty() || ids.size() > kMaxMergedOrders) return fail_code("validate");
  const std::string contact_id = read_string_field(body, "contactId");
  auto orders = select_orders_to_merge(conn, session, ids, contact_id);
  if (!orders) return fail(orders.error());
  auto contact = find_contact_by_id(conn, session.shopId, contact_id, true);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  const Json& customer = **contact;
  if (auto st = ensure_merge_supported(*orders); !st) return fail(st.error());
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());

  // The new order and its lines take the earliest time among the merged orders, not the current
  // one.
  const std::string time = earliest_order_time(*orders);
  MergedLines merged = merge_order_lines(*orders);
  for (Json& line : merged.lines) {
    line["time"] = line["changeStatusTime"] = time;
    line["source"] = 1;
    // The same latest order that gives the record its employee, so order and lines agree.
    line["employeeId"] = clone_field_value(orders->back(), "employeeId");
  }
  Json order = merged_order_record(session, *orders, contact_id, time, merged.products);
  // Completes both the order and the lines in place, so it has to run before either is written.
  auto products = derive_merged_order(conn, session, **shop, customer, order, merged.lines);
  if (!products) return fail(products.error());
  // The lines can be written ahead of the order row because the order's id was already generated
  // with the record.
  if (auto st = insert_pre_order_lines(conn, session.shopId, text_member(order, "orderId"),
                                      read_string_field(order, "employeeId"), contact_id, order["time"], merged.lines);
      !st)
    return fail(st.error());
  // Must come before the order row is inserted, which stores the types this returns.
  auto types = move_merged_payments(conn, session, *orders, order);
  if (!types) return fail(types.error());
  order["typeOfMoneyIds"] = std::move(*types);
  auto row = insert_row(conn, "SellOrders", order);
  if (!row) return fail(row.error());
  // Products are attached only now, after the lines have been written, so they appear in the event
  // and the answer alone.
  attach_line_products(merged.lines, *products);
  (*row)["SellLines"] = Json(std::move(merged.lines));
  (*row)["Contact"] = customer;
  // listOrders holds the merged orders as they were read, before their cancelling. The row is
  // copied into the event because the answer below moves it away.
  emit_event_with(listeners, conn, session, kMergePreOrder,
                  Json{{"listOrders", Json(*orders)},
                       {"customer", customer},
                       {"shop", **shop},
                       {"mapProducts", *products},
                       {"contextData", new_shop_record(session, Json::object())},
                       {"order", *row}});
  return Json{{"order", std::move(*row)}};
}

}  // namespace mirel
