/*
 * Completes the draft's order in place, then writes its lines, the order row, the refund and the
 * parent's return level, in that order, and builds the result from the row the insert gives back.
 * The first store error ends the run, so undoing the earlier writes is up to the caller's
 * transaction. The draft is taken by value: its parts are moved into the payload only after the
 * last step that reads them.
 */
#include "modules/orders/return_record.hpp"

#include <string>
#include <utility>

#include "modules/events/refer_names.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/order_search_text.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr int kReturnLevelPartly = 1;
constexpr int kReturnLevelWhole = 2;

// Overwrites whatever the caller set in these columns. noQuantity adds up the line quantities, so
// lines of 2 and 1.5 give 3.5, while noProduct is the number of ids collected from the lines.
void stamp_return_fields(Json& order, const std::vector<Json>& lines, const Json& time, const Json& contact) {
  double quantity = 0;
  for (const Json& line : lines) quantity += number_field(line, "quantity");
  order["kindOfOrder"] = kOrderKindReturn;
  order["statusOfOrder"] = kOrderReturned;
  order["time"] = time;
  order["changeStatusTime"] = time;
  order["noProduct"] = collect_line_product_ids(lines).size();
  order["noQuantity"] = make_json_number(quantity);
  order["textSearch"] = build_order_search_text(read_string_field(order, "orderCode"),
                                                read_opt_string_field(order, "optionOrderCode"), contact, {});
  // The tracking history starts afresh with one entry: the returned status, written as text,
  // against the return's time.
  order["trackingTime"] = Json{{std::to_string(kOrderReturned), time}};
}

// The money the return leaves between shop and contact shows on a copy.
Json contact_after_return(const Json& contact, const Json& stored) {
  Json copy = contact;
  // The sign decides whose debt grows, and the two debts are not set off against each other. With
  // netAmount 100 and moneyPay 60, debtFromSeller rises by 40; with moneyPay 130, debtFromBuyer
  // rises by 30; when they are equal neither changes.
  const double diff = number_field(stored, "netAmount") - number_field(stored, "moneyPay");
  double seller = number_field(contact, "debtFromSeller");
  double buyer = number_field(contact, "debtFromBuyer");
  if (diff > 0) seller += diff;
  if (diff < 0) buyer -= diff;
  copy["debtFromSeller"] = make_json_number(seller);
  copy["debtFromBuyer"] = make_json_number(buyer);
  return copy;
}

Status record_refund(DbConn& conn, const ReturnOrderDraft& draft, const Json& stored, const std::string& order_id,
                     const Json& time, double money_pay) {
  // Having nothing to record counts as success. The negated comparison also turns away a NaN
  // amount.
  if (!(money_pay > 0) || truthy_field(field_or_null(draft.order, "extraInfo"), "moneyFromRecall")) return {};
  auto pay = insert_order_pay(conn, OrderPayDraft{.shopId = draft.shopId,
                                                  .orderId = order_id,
                                                  .typeOfMoneyId = clone_field_value(stored, "typeOfMoneyId"),
                                                  .amount = money_pay,
                                                  .time = time,
                                                  .payType = kPayAtCompletion,
                                                  .orderStatus = kOrderReturned,
                                                  .referName = kReferReturnOrder,
                                                  .moneyFromCustomer = std::nullopt,
                                                  .employeeId = nullptr});
  if (!pay) return fail(pay.error());
  return {};
}

}  // namespace

Result<StoredReturnOrder> create_return_order_record(DbConn& conn, ReturnOrderDraft draft) {
  Json& order = draft.order;
  const std::string order_id = read_string_field(order, "orderId");
  const std::string contact_id = read_string_field(order, "contactId");
  const Json* given_time = member_of(order, "time");
  // Copied before stamp_return_fields writes to the order, since given_time points into it. The
  // same value then goes to the order, its lines and the refund, so their times agree.
  const Json time = is_json_truthy(given_time) ? *given_time : Json(format_now_iso());
  stamp_return_fields(order, draft.lines, time, draft.contact);
  const LineOwner owner{.shopId = draft.shopId,
                        .orderId = order_id,
                        .employeeId = draft.employeeId,
                        .contactId = contact_id,
                        .time = time,
                        .changeStatusTime = time,
                        .orderStatus = kOrderReturned,
                        .kindOfOrder = kOrderKindReturn};
  // The lines go in before the order row and take the orderId the draft already carries; no id is
  // made here.
  if (auto st = insert_order_lines(conn, owner, draft.lines); !st) return fail(st.error());
  const double money_pay = number_field(order, "moneyPay");
  // Has to be set before the row is inserted. It follows moneyPay alone, so a return paid from a
  // recall still lists its money type although record_refund writes no payment for it.
  order["typeOfMoneyIds"] = money_pay > 0 ? Json::array({clone_field_value(order, "typeOfMoneyId")}) : Json::array();
  auto stored = insert_row(conn, "SellOrders", order);
  if (!stored) return fail(stored.error());
  if (auto st = record_refund(conn, draft, *stored, order_id, time, money_pay); !st) return fail(st.error());
  if (const std::string parent = read_string_field(order, "parentId"); !parent.empty()) {
    // A remaining quantity of 0.5 marks the parent partly returned, 0 marks it wholly returned.
    const int level = draft.remaining > 0 ? kReturnLevelPartly : kReturnLevelWhole;
    if (auto st = update_sell_order_value(conn, parent, Json{{"returnLevel", level}}); !st) return fail(st.error());
  }
  // Done after the insert, so insert_order_lines does not see the products attached here, and
  // before the lines and the product map are moved away below.
  attach_line_products(draft.lines, draft.products);
  Json ret = std::move(*stored);
  ret["SellLines"] = Json(std::move(draft.lines));
  ret["Contact"] = contact_after_return(draft.contact, ret);
  // `ret` is copied here because it is also returned. `customer` keeps the debts as given, whereas
  // Contact inside returnOrder shows them after the return.
  Json payload = {{"returnOrder", ret},
                  {"customer", std::move(draft.contact)},
                  {"shop", std::move(draft.shop)},
                  {"mapProducts", std::move(draft.products)},
                  {"inventoryData", std::move(draft.stockChanges)},
                  {"contextData", std::move(draft.context)}};
  return StoredReturnOrder{std::move(ret), std::move(payload)};
}

}  // namespace mirel
