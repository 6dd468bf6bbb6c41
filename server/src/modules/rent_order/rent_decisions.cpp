/*
 * Carries out three decisions on a rental, each by loading it for the session's shop, checking its
 * status and then writing. Confirmation gathers all changed fields into one object for a single
 * update, then tries the deposit's receipt on a savepoint so that its failure cannot undo the
 * update. Rejection changes the status alone. Deletion clears the lines and payment rows before
 * the order itself, and relies on the caller's transaction to keep the three deletes together.
 */
#include "modules/rent_order/rent_decisions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/log_line.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_receipts.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/tracking_time.hpp"
#include "modules/orders/order_pays.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// The deposit of a confirmation as sent, its amount and its money source.
struct ConfirmDeposit {
  // Kept in the form it was sent or stored, since this is what goes into the order; amount is the
  // same deposit read as a number, for comparing and calculating.
  Json value;
  double amount = 0;
  Json source;
};

// A sent 0 is a real answer and only null or absence falls back: with 200 stored, a body of 0
// confirms without a deposit, while null confirms with 200.
ConfirmDeposit read_confirm_deposit(const Json& body, const Json& order, const Json& extra) {
  ConfirmDeposit d;
  const Json* sent = member_of(body, "depositHoldDate");
  d.value = sent != nullptr && !sent->is_null() ? *sent : pick_truthy_or(member_of(extra, "depositHoldDate"), Json(0));
  d.amount = read_number_or_zero(&d.value);
  // Here an empty text does fall back to the order's source, unlike the deposit's 0 above.
  d.source = pick_truthy_or(member_of(body, "typeOfMoneyId"), field_or_null(order, "typeOfMoneyId"));
  return d;
}

// The order's extraInfo with its payment summary started afresh on the deposit.
Json confirmed_extra_info(Json extra, const ConfirmDeposit& d, double net, const Json& now, const Session& session) {
  // Keeps the other entries of the source map and replaces only the one for the deposit.
  Json money_map = clone_object_or_empty(member_of(extra, "mapTypeOfMoney"));
  money_map["moneyCreate"] = d.source;
  Json deposits = Json::array();
  // The list is rebuilt, not appended to, so a deposit entry from the booking cannot be counted
  // twice beside this one.
  if (d.amount > 0) deposits.push_back(make_rent_payment_entry(d.value, d.source, &now, Json(session.ownerId)));
  extra["depositHoldDate"] = d.value;
  extra["moneyCreate"] = d.value;
  extra["mapTypeOfMoney"] = std::move(money_map);
  extra["depositHoldDatePays"] = std::move(deposits);
  extra["pickupPays"] = Json::array();
  extra["moneyPickup"] = 0;
  // The part of the deposit above the net amount: 500 on a net of 300 gives 200, and 200 on 300
  // gives 0.
  extra["depositWarrant"] = make_json_number(std::max(d.amount - net, 0.0));
  extra["cashback"] = 0;
  extra["arrayCashback"] = Json::array();
  extra.erase("needReturnMoney");
  extra.erase("moneyComplete");
  return extra;
}

// The deposit's receipt on its own savepoint: a failure undoes the receipt
// and its money move alone and is logged.
void write_confirm_receipt(DbConn& conn, const Session& session, const Json& order, const ConfirmDeposit& d,
                           const Json& now) {
  // Any failure inside, including a missing shop or a failed customer lookup, rolls back to this
  // savepoint and leaves the surrounding transaction usable.
  auto written = with_savepoint(conn, "rent_confirm_receipt", [&]() -> Status {
    auto shop = find_shop_or_not_auth(conn, session.shopId);
    if (!shop) return fail(shop.error());
    auto customer = find_contact_by_id(conn, session.shopId, read_string_field(order, "contactId"), true);
    if (!customer) return fail(customer.error());
    auto row = insert_deposit_receipt(conn, *shop, order, customer_display_name(*customer), now, d.amount, d.source,
                                      session.ownerId);
    if (!row) return fail(row.error());
    return {};
  });
  // The error stops here and is not passed on, so the caller cannot tell from its answer that the
  // receipt is missing; the log line is the sole trace.
  if (!written) write_log_line(stderr, "createCashBookWhenConfirmRentOrder error");
}

Json status_answer(int new_status, int old_status) {
  return Json{{"newStatus", new_status}, {"oldStatus", old_status}};
}

}  // namespace

// Everything is worked out from the order as loaded, before the update, so the old sources,
// history and extraInfo are still there to build on.
Result<Json> confirm_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request) {
  auto order = load_rent_order_detail(conn, session.shopId, request.orderId);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, kRentAwaiting); !st) return fail(st.error());
  // Taken once, so the order's times, its history entry, the payment entry and the receipt all
  // carry the same moment.
  const Json now = format_now_iso();
  const Json extra = clone_object_or_empty(member_of(*order, "extraInfo"));
  const ConfirmDeposit d = read_confirm_deposit(request.body, *order, extra);
  const double net = number_field(*order, "netAmount");
  Json sources = clone_array_or_empty(member_of(*order, "typeOfMoneyIds"));
  // Adds the source only when money was taken, a source is known and it is not listed yet: ["a"]
  // with a deposit through "b" becomes ["a", "b"], through "a" it stays as it is.
  if (d.amount > 0 && is_value_truthy(d.source) && std::find(sources.begin(), sources.end(), d.source) == sources.end())
    sources.push_back(d.source);
  Json changes = Json::object();
  changes["statusOfOrder"] = kRentDepositHeld;
  changes["time"] = now;
  changes["changeStatusTime"] = now;
  changes["trackingTime"] = stamp_order_tracking_time(*order, now, kRentDepositHeld);
  changes["metaInfo"] = stamp_status_actor(*order, kRentDepositHeld, session.ownerId);
  changes["extraInfo"] = confirmed_extra_info(extra, d, net, now, session);
  changes["employeeId"] = session.ownerId;
  changes["createdById"] = session.ownerId;
  // Paid money is capped at what the order costs: a deposit of 500 on a net of 300 gives moneyPay
  // 300, while moneyFromCustomer keeps 500. When the net is not a number there is no cap and the
  // whole deposit counts.
  changes["moneyPay"] = make_json_number(std::isnan(net) ? d.amount : std::min(d.amount, net));
  changes["moneyFromCustomer"] = d.value;
  changes["typeOfMoneyId"] = d.source;
  changes["typeOfMoneyIds"] = std::move(sources);
  // Done outside the receipt's savepoint and ahead of it, so rolling the receipt back leaves this
  // update in place.
  if (auto st = update_sell_order_value(conn, request.orderId, changes); !st) return fail(st.error());
  if (d.amount > 0) write_confirm_receipt(conn, session, *order, d, now);
  return status_answer(kRentDepositHeld, kRentAwaiting);
}

// The status must still be awaiting; a second rejection, or one after a confirmation, is refused
// and writes nothing.
Result<Json> reject_rent_order(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = find_rent_order(conn, session.shopId, order_id);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, kRentAwaiting); !st) return fail(st.error());
  if (auto st = update_sell_order_value(conn, order_id, Json{{"statusOfOrder", kRentRejected}}); !st)
    return fail(st.error());
  return status_answer(kRentRejected, kRentAwaiting);
}

Result<Json> delete_rent_order(DbConn& conn, const Session& session, const Json& body) {
  const std::string order_id = read_string_field(body, "orderId");
  auto order = find_rent_order(conn, session.shopId, order_id);
  if (!order) return fail(order.error());
  // Checked before the first delete, so a rental in any other status keeps its lines and payments.
  const auto status = integer_field(*order, "statusOfOrder");
  if (status != kRentRejected && status != kRentCancelled)
    return fail(make_invalid_data_error("Chỉ có thể xóa đơn đang ở trạng thái Đã hủy hoặc Đã từ chối"));
  // What belongs to the order goes first and its row last. An error at any step is returned at
  // once, leaving it to the caller's transaction to restore what was already removed.
  if (auto st = delete_order_lines(conn, order_id, session.shopId); !st) return fail(st.error());
  if (auto removed = delete_pay_rows_of_order(conn, session.shopId, order_id); !removed) return fail(removed.error());
  // Filters by shop as well as by id, as the lookup above did, so the delete cannot reach another
  // shop's order.
  auto removed = delete_rows(conn, "SellOrders", {F::Eq("shopId", session.shopId), F::Eq("orderId", order_id)});
  if (!removed) return fail(removed.error());
  return Json::object();
}

}  // namespace mirel
