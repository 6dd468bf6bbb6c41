/*
 * Takes and deletes payments on a rental's deposit or pickup list, which is kept inside the
 * order's extraInfo. Both operations load the rental, check its status, rebuild the pay summary,
 * change the receipt first and the list second, then store the order through store_pay_list. The
 * `list` argument picks the status, the texts, the reference time and the receipt kind, so the two
 * lists share one path. Receipt and order are written by separate statements and agree only
 * because the caller's transaction covers both.
 */
#include "modules/rent_order/rent_payments.hpp"

#include <optional>
#include <string>

#include "modules/events/rent_order.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/rent_receipts.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// Refusals of delete_rent_payment: `empty` when there is no entry at all, `not_newest` when the
// paymentId names another entry than the last. They point at string literals, so they never
// expire.
struct PayListTexts {
  const char* empty;
  const char* not_newest;
};

PayListTexts pay_list_texts(RentPayList list) {
  if (list == RentPayList::Deposit)
    return {"Không có giao dịch cọc giữ ngày để xóa.", "Chỉ có thể xóa giao dịch cọc giữ ngày mới nhất."};
  return {"Không có giao dịch thanh toán khi giao đồ để xóa.",
          "Chỉ có thể xóa giao dịch thanh toán khi giao đồ mới nhất."};
}

int pay_list_status(RentPayList list) { return list == RentPayList::Deposit ? kRentDepositHeld : kRentRenting; }

// The order with the list replaced in the summary's extraInfo, then its
// summary rebuilt and written to the order's row.
Result<RentPaySummary> store_pay_list(DbConn& conn, const Json& order, RentPaySummary summary, RentPayList list) {
  Json extra = std::move(summary.extraInfo);
  // The summary was taken by value, so its parts can be moved out. The list has to be back in
  // extraInfo before the rebuild, which works from the changed order; the caller's `order` stays
  // as it was loaded.
  extra[std::string(rent_pay_list_key(list))] = Json(std::move(summary.list(list)));
  Json changed = order;
  changed["extraInfo"] = std::move(extra);
  auto [rebuilt, changes] = rebuild_rent_pay_changes(changed);
  if (auto st = update_sell_order_value(conn, read_string_field(order, "orderId"), changes); !st)
    return fail(st.error());
  return std::move(rebuilt);
}

// Writes the receipt of the new entry and keeps its id in the entry.
Status write_payment_receipt(DbConn& conn, const Session& session, const Json& order, RentPayList list,
                             Json& entry) {
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(order, "contactId"), true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // The receipt's employee is the entry's, else the order's, else the shop owner of the session.
  std::string employee =
      format_json_scalar(pick_truthy_or(member_of(entry, "employeeId"), field_or_null(order, "employeeId")))
          .value_or("");
  if (employee.empty()) employee = session.ownerId;
  const double amount = number_field(entry, "moneyPay");
  const std::string name = customer_display_name(*customer);
  const Json& time = field_or_null(entry, "time");
  const Json& source = field_or_null(entry, "typeOfMoneyId");
  std::optional<Json> row;
  if (list == RentPayList::Deposit) {
    auto written = insert_deposit_receipt(conn, *shop, order, name, time, amount, source, employee);
    if (!written) return fail(written.error());
    row = std::move(*written);
  } else {
    auto written = insert_pickup_pay_receipt(conn, *shop, order, name, time, amount, source, employee);
    if (!written) return fail(written.error());
    row = std::move(*written);
  }
  // The insert may succeed without giving a row; the entry then carries no cashBookId and the
  // payment still goes on.
  if (row) entry["cashBookId"] = field_or_null(*row, "cashBookId");
  return {};
}

}  // namespace

Json read_pay_time_or_now(const Json& body) {
  const Json* time = truthy_member_of(body, "time");
  return time != nullptr ? *time : Json(format_now_iso());
}

Status check_time_after_last_pay(const Json& pay_time, const std::vector<Json>& list, const Json* reference) {
  // The last element counts as the newest, which holds because take_rent_payment appends only
  // after this check.
  const Json* earlier = list.empty() ? reference : member_of(list.back(), "time");
  if (list.empty() && !is_json_truthy(earlier)) return {};
  const auto paid_at = time_value_to_millis(pay_time);
  const auto before = earlier != nullptr ? time_value_to_millis(*earlier) : std::nullopt;
  // Equal times are refused too: after a payment at 10:00:00.000, another at that same millisecond
  // fails and one at 10:00:00.001 passes.
  if (paid_at && before && *before >= *paid_at) return fail_code("TIME_NEED_AFTER_LAST_PAY");
  return {};
}

Result<Json> take_rent_payment(DbConn& conn, const Session& session, const RentOrderRequest& request,
                               RentPayList list) {
  const Json& body = request.body;
  // The rule table lets 0 through, so it is refused here, before anything is read from the store.
  // Written as a negation, the test also refuses a value that is not a number.
  if (!(number_field(body, "moneyPay") > 0)) return fail_code("validate");
  std::string employee = format_json_scalar(member_of(body, "employeeId")).value_or("");
  if (employee.empty()) employee = session.ownerId;
  auto order = find_rent_order(conn, session.shopId, request.orderId);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, pay_list_status(list)); !st) return fail(st.error());
  // Read once, so that the time checked and the time kept in the entry are the same moment.
  const Json time = read_pay_time_or_now(body);
  RentPaySummary summary = rebuild_rent_pay_summary(*order);
  // The first deposit must come after the order's own time, the first pickup payment after the
  // time renting_status_time gives. The pointer is meant to be used while `order` is alive.
  const Json* reference =
      list == RentPayList::Deposit ? member_of(*order, "time") : renting_status_time(*order);
  if (auto st = check_time_after_last_pay(time, summary.list(list), reference); !st) return fail(st.error());
  Json entry = make_rent_payment_entry(field_or_null(body, "moneyPay"), field_or_null(body, "typeOfMoneyId"),
                                       &time, Json(employee));
  // Must run before the entry is appended: the list takes a copy, which would otherwise lack the
  // cashBookId.
  if (auto st = write_payment_receipt(conn, session, *order, list, entry); !st) return fail(st.error());
  summary.list(list).push_back(entry);
  auto stored = store_pay_list(conn, *order, std::move(summary), list);
  if (!stored) return fail(stored.error());
  return render_rent_pay_result(*stored, &entry);
}

Result<Json> delete_rent_payment(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                 RentPayList list) {
  auto order = find_rent_order(conn, session.shopId, request.orderId);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, pay_list_status(list)); !st) return fail(st.error());
  RentPaySummary summary = rebuild_rent_pay_summary(*order);
  // A reference into the summary, so the pop_back below changes the very list that store_pay_list
  // writes.
  std::vector<Json>& entries = summary.list(list);
  const PayListTexts texts = pay_list_texts(list);
  if (entries.empty()) return fail(make_invalid_data_error(texts.empty));
  // Copied, since the removal of the entry would leave a reference dangling.
  const Json newest = entries.back();
  const std::string wanted = read_opt_string_field(request.body, "paymentId").value_or("");
  // With entries A then B, a request naming B or nothing takes B back, and one naming A is
  // refused.
  if (!wanted.empty() && wanted != format_json_scalar(member_of(newest, "paymentId")).value_or(""))
    return fail(make_invalid_data_error(texts.not_newest));
  if (auto st = remove_rent_payment_receipt(conn, newest, request.orderId, session.shopId, session.ownerId); !st)
    return fail(st.error());
  entries.pop_back();
  auto stored = store_pay_list(conn, *order, std::move(summary), list);
  if (!stored) return fail(stored.error());
  return render_rent_pay_result(*stored, nullptr);
}

}  // namespace mirel
