/*
 * Cancels return orders in two ways and deletes those already cancelled. Both cancels go through
 * start_cancel, which loads the return, runs the checks and reads the shop, and then
 * record_cancel, which stores the change and yields the payload for the event. They differ in the
 * money: the plain cancel passes the refund on in the payload, while the clean one removes the
 * return's books or undoes its counter offset. A stock shortage travels as a value beside the
 * normal reply, not as an error, so each caller must test for it before using CancelStart.
 */
#include "modules/sell_order/return_cancel.hpp"

#include <array>
#include <string>
#include <utility>

#include "modules/mod/event_bus.hpp"
#include "modules/events/refer_names.hpp"
#include "http/field_rules.hpp"
#include "modules/orders/store.hpp"
#include "modules/money/order_books.hpp"
#include "modules/sell_order/cancel_checks.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/return_cancel_check.hpp"
#include "modules/sell_order/return_cancel_record.hpp"
#include "modules/sell_order/return_detail.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;

constexpr std::array<FieldRule, 1> kOrderIdRule = {{{"orderId", K::Text, true, true}}};
constexpr std::array<FieldRule, 2> kReturnRefundRules = {{
    {"moneyPay", K::NonNegativeNumber, true, true},
    {"time", K::NotFutureTimeWithMessage, false, true},
}};
constexpr std::array<FieldRule, 2> kCleanRules = {{
    {"orderId", K::Text, true, true},
    {"time", K::NotFutureTimeWithMessage, false, true},
}};

// What a cancel starts from: the return as loaded and what the check gave.
struct CancelStart {
  // Kept as loaded; undo_return_offset changes a copy.
  Json order;
  ReturnCancelCheck check;
  Json shop;
};

using StartResult = Result<std::variant<CancelStart, StockShortage>>;

// Gathers all that can refuse before the first write. The flag plain_cancel is handed on to the
// check, which refuses a live counter offset when it is true and plans the undoing of a
// version-one offset when it is false.
StartResult start_cancel(DbConn& conn, const Session& session, const std::string& order_id, const std::string& time,
                         bool plain_cancel) {
  auto loaded = load_return_order_detail(conn, session.shopId, order_id);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  auto checked = check_return_order_cancellable(conn, session.shopId, **loaded, time, plain_cancel);
  if (!checked) return fail(checked.error());
  // Returned ahead of the shop read, so a shortage is reported even if the Shops row is missing.
  if (auto* shortage = std::get_if<StockShortage>(&*checked)) return std::move(*shortage);
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());
  return CancelStart{.order = std::move(**loaded),
                     .check = std::move(std::get<ReturnCancelCheck>(*checked)),
                     .shop = std::move(**shop)};
}

// Copies out of start instead of moving, because the clean cancel still needs the order, customer,
// debt and reversal plan afterwards.
Result<Json> record_cancel(DbConn& conn, const Session& session, const CancelStart& start, Json context, Json money_pay,
                           Json type_of_money, const std::string& time) {
  return record_return_on_parent_order(conn, ReturnCancelRecord{.contextData = std::move(context),
                                                                .returnOrder = start.order,
                                                                .employeeId = session.ownerId,
                                                                .mapProducts = start.check.products,
                                                                .inventoryData = start.check.stockChanges,
                                                                .shop = start.shop,
                                                                .customer = start.check.customer,
                                                                .moneyPay = std::move(money_pay),
                                                                .typeOfMoneyId = std::move(type_of_money),
                                                                .time = time});
}

// Undoes the return's counter offset: the offset's entries and used debts,
// the return's cash entries with their money moved back; answers the return
// as it now stands, with the contact's new debts.
Result<Json> undo_return_offset(DbConn& conn, const Session& session, const CancelStart& start,
                                const std::string& time) {
  const std::string order_id = read_string_field(start.order, "orderId");
  // Read before the reversal writes anything, so the receipts removed below are those that stood
  // when the undo began.
  auto cash = select_cash_books_by_refer(conn, session.shopId, order_id, kReferReturnOrder);
  if (!cash) return fail(cash.error());
  // The reversal takes the order by non-const reference, so it gets a copy and start.order stays
  // as it was loaded.
  Json order = start.order;
  // The plan is dereferenced without a test; call this function only when offsetReversal is set,
  // as cancel_clean_return_order does.
  auto totals = apply_pos_debt_offset_reversal(conn, order, Json(time), *start.check.offsetReversal);
  if (!totals) return fail(totals.error());
  if (auto removed = remove_document_receipts(conn, session.shopId, session.ownerId, *cash,
                                              money_rows_to_amounts(*cash), kCancelReturnOrder);
      !removed)
    return fail(removed.error());
  // Set on the copy that goes into the reply; this function does not store it.
  order["statusOfOrder"] = kOrderReturnCancelled;
  const Json debts = {{"debtFromBuyer", make_json_number(totals->debtFromBuyer)},
                      {"debtFromSeller", make_json_number(totals->debtFromSeller)}};
  // The customer row was read before the reversal, so its debt figures are old; the totals just
  // returned are laid over it.
  order["Contact"] = merge_object_fields(&start.check.customer, debts);
  return order;
}

}  // namespace

// Copies the four known keys and leaves body unchanged. A body that is not an object gives an
// empty kept, which is refused at the latest by the typeOfMoneyId test.
Result<Json> read_return_cancel_body(Json& body) {
  Json kept = Json::object();
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      const std::string& key = it.key();
      if (key == "orderId" || key == "typeOfMoneyId" || key == "moneyPay" || key == "time") kept[key] = it.value();
    }
  }
  // The order of the checks decides which refusal is seen first: orderId, then the presence of
  // typeOfMoneyId, then the amount and time. An explicit null for typeOfMoneyId counts as present.
  if (auto st = check_fields(kept, kOrderIdRule); !st) return fail(st.error());
  // Any type of money is taken as sent; only its absence refuses.
  if (!kept.contains("typeOfMoneyId")) return fail_code("validate");
  if (auto st = check_fields(kept, kReturnRefundRules); !st) return fail(st.error());
  return kept;
}

// The checked body is moved into the result, so the caller must go on with the returned value and
// not with body.
Result<Json> read_return_cancel_clean_body(Json& body) {
  if (auto st = trim_and_check_fields(body, kCleanRules); !st) return fail(st.error());
  return std::move(body);
}

Result<Json> read_return_delete_body(Json& body) {
  if (auto st = trim_and_check_fields(body, kOrderIdRule); !st) return fail(st.error());
  return std::move(body);
}

OrderResult cancel_return_order(DbConn& conn, const Session& session, const Json& body) {
  const std::string order_id = read_string_field(body, "orderId");
  // Worked out once and used for the check, the record and the reply, so all three carry the same
  // time.
  const std::string time = change_time_from_body(body);
  auto started = start_cancel(conn, session, order_id, time, true);
  if (!started) return fail(started.error());
  if (auto* shortage = std::get_if<StockShortage>(&*started)) return OrderOutcome(std::move(*shortage));
  const CancelStart& start = std::get<CancelStart>(*started);
  // The context gets no extra flags here, unlike in the clean cancel, and the refund amount and
  // money type go in as the body sent them.
  auto payload = record_cancel(conn, session, start, new_shop_record(session, Json::object()),
                               clone_field_value(body, "moneyPay"), clone_field_value(body, "typeOfMoneyId"), time);
  if (!payload) return fail(payload.error());
  // Comes after the last refusal, so listeners hear only of a cancel that has been recorded.
  emit_event(conn, session, kCancelReturnOrder, *payload);
  return OrderOutcome(Json{{"time", time}});
}

OrderResult cancel_clean_return_order(DbConn& conn, const Session& session, const Json& body) {
  const std::string order_id = read_string_field(body, "orderId");
  const std::string time = change_time_from_body(body);
  auto started = start_cancel(conn, session, order_id, time, false);
  if (!started) return fail(started.error());
  if (auto* shortage = std::get_if<StockShortage>(&*started)) return OrderOutcome(std::move(*shortage));
  const CancelStart& start = std::get<CancelStart>(*started);
  // Decides how the books are cleared: either undo_return_offset before the event or
  // delete_document_books_unless_paid after it, never both.
  const bool undo_offset = start.check.offsetReversal.has_value();
  // The flags must be in the context before record_cancel runs, since that call builds the payload
  // the listeners get.
  Json context = {{"skipRefundOnCancel", true}};
  if (undo_offset) context["posDebtOffsetHandled"] = true;
  // Amount 0 and a null money type, as no refund is handed back in a clean cancel.
  auto payload = record_cancel(conn, session, start, new_shop_record(session, context), 0, nullptr, time);
  if (!payload) return fail(payload.error());
  Json reply = {{"time", time}};
  // Runs before the event, whose posDebtOffsetHandled flag already says that the offset has been
  // dealt with.
  if (undo_offset) {
    auto undone = undo_return_offset(conn, session, start, time);
    if (!undone) return fail(undone.error());
    reply["returnOrder"] = std::move(*undone);
  }
  // The listeners still see the return's books; they go afterwards.
  emit_event(conn, session, kCancelReturnOrder, *payload);
  if (!undo_offset) {
    // This is the debt entry as the check found it before any write; null stands for a return
    // without one.
    const Json debt = start.check.debt.value_or(Json(nullptr));
    if (auto st = delete_document_books_unless_paid(conn, kCancelReturnOrder, session.ownerId, session.shopId, order_id,
                                                    kReferReturnOrder, debt);
        !st)
      return fail(st.error());
  }
  return OrderOutcome(std::move(reply));
}

// Works on the bare row and takes any kind of order; the status test below is what limits it.
Result<Json> delete_return_order(DbConn& conn, const Session& session, const Json& body) {
  const std::string order_id = read_string_field(body, "orderId");
  auto found = find_sell_order_by_id(conn, session.shopId, order_id);
  if (!found) return fail(found.error());
  if (!*found) return fail_code("NOT_EXIST_ORDER");
  // Stands before the status test, so an order whose debt is used elsewhere gets that answer even
  // when its status is wrong too.
  if (order_takes_money_from_debt(**found)) {
    if (auto free = ensure_order_debt_not_offset_elsewhere(conn, session.shopId, order_id); !free)
      return fail(free.error());
  }
  if (integer_field(**found, "statusOfOrder") != kOrderReturnCancelled)
    return fail(make_invalid_data_error("Chỉ có thể xóa đơn trả hàng đã ở trạng thái Hủy trả hàng"));
  // Lines go first, while the order row they belong to still exists.
  if (auto st = delete_order_lines(conn, order_id, session.shopId); !st) return fail(st.error());
  // The status list is wider than the test above, which has already let through
  // kOrderReturnCancelled alone. The shopId filter keeps the delete within the session's shop.
  auto removed =
      delete_rows(conn, "SellOrders",
                  {StoreFilter::Eq("orderId", order_id), StoreFilter::Eq("shopId", session.shopId),
                   StoreFilter::In("statusOfOrder", {kOrderReturnCancelled, kOrderCancelled, kOrderRejected})});
  if (!removed) return fail(removed.error());
  return Json::object();
}

}  // namespace mirel
