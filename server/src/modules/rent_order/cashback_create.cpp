/*
 * Records one repayment to the customer of a returned rental and announces it.
 * create_rent_cashback loads the order, works out what is still owed from its extraInfo, and lets
 * the two check functions refuse the request before anything is written. It then appends the new
 * entry, updates the order and raises kCashbackCreate with a payload built from the rows it has
 * read. The amount owed before this instalment decides both the check and the new return level, so
 * it is computed once, ahead of the change to the running total.
 */
#include "modules/rent_order/cashback_create.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "modules/events/rent_order.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What is still owed must be a number at least the amount.
Status check_cashback_amount(const Json& extra, double amount, double still_owed) {
  // An amount equal to what is owed passes: with 300 owed, 300 is accepted and 301 refused.
  if (is_json_truthy(member_of(extra, "arrayCashback")) && !std::isnan(still_owed) && amount <= still_owed) return {};
  return fail(make_invalid_data_error(fmt::format("Số tiền thanh toán ({}đ) vượt quá số cần thanh toán ({}đ)",
                                                  money_text(amount), money_text(still_owed))));
}

// The time must follow the newest instalment's when both read as times.
Status check_cashback_time(const Json& extra, const Json* time) {
  // An order without instalments, or a request without a time, has nothing to compare and passes.
  // Equal instants are refused, since deletion names an instalment by its time.
  const Json& list = field_or_null(extra, "arrayCashback");
  if (!list.is_array() || list.empty() || time == nullptr) return {};
  const auto last = instant_field(list.back(), "time");
  const auto at = time_value_to_millis(*time);
  if (last && at && *last >= *at) return fail_code("TIME_NEED_AFTER_LAST_PAY");
  return {};
}

// The time key is left out when the body has none, rather than stored as null.
Json cashback_entry(const Json& body, double amount, const std::string& employee) {
  Json entry = Json::object();
  entry["typeOfMoneyId"] = clone_field_value(body, "typeOfMoneyId");
  entry["moneyPay"] = make_json_number(amount);
  entry["employeeId"] = employee;
  if (const Json* time = member_of(body, "time")) entry["time"] = *time;
  return entry;
}

}  // namespace

Result<Json> create_rent_cashback(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners) {
  const double amount = number_field(body, "moneyPay");
  // Written as a negation so that NaN is refused together with zero and negative amounts.
  if (!(amount > 0)) return fail_code("validate");
  std::string employee = format_json_scalar(member_of(body, "employeeId")).value_or("");
  // A missing or empty employeeId credits the instalment to the shop's owner.
  if (employee.empty()) employee = session.ownerId;
  const std::string order_id = read_string_field(body, "orderId");
  const Json* time = member_of(body, "time");
  auto order = find_rent_order(conn, session.shopId, order_id);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, kRentReturned); !st) return fail(st.error());
  Json extra = clone_object_or_empty(member_of(*order, "extraInfo"));
  // With needReturnMoney 500 and cashback 200, 300 is still owed. A needReturnMoney that is no
  // number gives NaN, which the amount check refuses.
  const double still_owed = number_field_or_nan(extra, "needReturnMoney") - number_field(extra, "cashback");
  if (auto st = check_cashback_amount(extra, amount, still_owed); !st) return fail(st.error());
  // Looked up before the order changes, and handed to the listeners as payBook, or null when the
  // order has no debt entry.
  auto debt = find_order_debt_entry(conn, session.shopId, order_id);
  if (!debt) return fail(debt.error());
  if (auto st = check_cashback_time(extra, time); !st) return fail(st.error());

  // Both checks above have already read the stored list, so this reset does not affect them.
  if (!truthy_field(extra, "cashback")) {
    extra["cashback"] = 0;
    extra["arrayCashback"] = Json::array();
  }
  extra["cashback"] = make_json_number(number_field(extra, "cashback") + amount);
  Json list = clone_array_or_empty(member_of(extra, "arrayCashback"));
  list.push_back(cashback_entry(body, amount, employee));
  extra["arrayCashback"] = std::move(list);
  const Json money_from_customer = make_json_number(number_field(*order, "moneyFromCustomer") - amount);
  // Continuing the example, paying 300 of 300 gives kReturnLevelFull, while paying 100 gives
  // kReturnLevelPart and leaves 200 owed.
  const Json changes = {{"extraInfo", extra},
                        {"moneyFromCustomer", money_from_customer},
                        {"returnLevel", amount == still_owed ? kReturnLevelFull : kReturnLevelPart}};
  if (auto st = update_sell_order_value(conn, order_id, changes); !st) return fail(st.error());

  (*order)["extraInfo"] = extra;
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(*order, "contactId"), true);
  if (!customer) return fail(customer.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  Json payload = Json::object();
  // What was owed before this instalment, not what remains after it.
  payload["moneyNeedPay"] = make_json_number(still_owed);
  payload["typeOfMoneyId"] = clone_field_value(body, "typeOfMoneyId");
  payload["moneyPay"] = make_json_number(amount);
  payload["time"] = time != nullptr ? *time : Json();
  // The order carries the new extraInfo, but its moneyFromCustomer is still the value loaded
  // before the update. It is moved from here, so read nothing from it afterwards.
  payload["order"] = std::move(*order);
  payload["employeeId"] = employee;
  payload["shop"] = std::move(*shop);
  payload["customer"] = customer->value_or(Json());
  payload["contextData"] = new_shop_record(session, Json::object());
  payload["payBook"] = debt->value_or(Json());
  emit_event_with(listeners, conn, session, kCashbackCreate, payload);
  return Json{{"extraInfo", std::move(extra)}, {"moneyFromCustomer", money_from_customer}};
}

}  // namespace mirel
