/*
 * Undoes the newest repayment of a returned rental and restores the shop's debt in one of three
 * ways. delete_rent_cashback fills a CashbackUndo with the order, the instalment and the customer,
 * then chooses the way from the order's debt entry and the payments made on it. Without payments,
 * the debt is restored first and take_instalment_off_order then changes the order and removes the
 * voucher. With payments, cancel_cashback_payment verifies the newest one and hands the rest to
 * the payment's cancellation. The steps write as they go, so a refusal in a later step relies on
 * the caller's transaction to roll back the earlier ones.
 */
#include "modules/rent_order/cashback_delete.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "modules/rent_order/rent_receipts.hpp"
#include "modules/money/order_books.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const char* const kNotNewestCashback =
    "Chỉ có thể hủy khoản cashback mới nhất. Khoản cashback truyền lên không trùng khoản gần nhất.";

// What the steps share: the request, the order and the instalment.
struct CashbackUndo {
  // Held by reference, so this struct must not outlive the request's session.
  const Session& session;
  std::string orderId;
  Json order = {};
  Json extra = {};
  Json newest = {};
  double amount = 0;
  Json customer = {};
};

// Re-open: no debt entry; one of the amount when it is all that was owed.
Status reopen_cashback_debt(DbConn& conn, const CashbackUndo& u) {
  // With needReturnMoney 500, taking back a single instalment of 500 opens an entry of 500, while
  // taking back 200 opens none. A needReturnMoney that is no number reads as NaN, which differs
  // from every amount, so it opens none either.
  if (number_field_or_nan(u.extra, "needReturnMoney") != u.amount) return {};
  Json fields = Json::object();
  fields["amount"] = make_json_number(u.amount);
  fields["remain"] = make_json_number(u.amount);
  fields["paid"] = 0;
  fields["type"] = kShopOwesContact;
  fields["time"] = field_or_null(u.newest, "time");
  fields["referFromId"] = u.orderId;
  fields["referFromName"] = std::string(kReferRentOrder);
  fields["contactId"] = field_or_null(u.customer, "contactId");
  fields["note"] = fmt::format("Phát sinh khi xóa thanh toán của đơn {}", pick_order_code(u.order));
  auto entry = insert_pay_book(conn, std::move(fields), u.customer, u.session.shopId, u.session.ownerId);
  if (!entry) return fail(entry.error());
  if (auto st = update_shop_fields(conn, u.session.shopId,
                                   {{"debtFromSeller", u.amount}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}});
      !st)
    return st;
  // Runs on the stored entry, after the insert, so that the contact's rebuilt debt includes it.
  return refresh_contact_debt_after_payment(conn, *entry);
}

// Grow: the debt entry that nothing paid yet owes the amount more.
Status grow_cashback_debt(DbConn& conn, const CashbackUndo& u, Json debt) {
  auto grown = grow_document_debt(conn, std::move(debt), u.customer, u.amount);
  if (!grown) return fail(grown.error());
  // The rebuild needs the grown entry, not the one passed in, which still has the old amounts.
  if (auto st = refresh_contact_debt_after_payment(conn, *grown); !st) return st;
  return update_shop_fields(conn, u.session.shopId, {{"debtFromSeller", u.amount}});
}

// Cancel payment: the debt's newest payment must be exactly this instalment.
Status cancel_cashback_payment(DbConn& conn, const CashbackUndo& u, const Json& debt, const Json& payment,
                               std::span<const EventListener> listeners) {
  const std::vector<std::string> paid = read_string_list(member_of(payment, "payForIds"));
  const auto paid_at = instant_field(payment, "time");
  // The size is tested before front(), so an empty list is refused and never read. A payment that
  // settled several debts is refused too, because cancelling it would also undo money that is not
  // part of this instalment.
  if (number_field(payment, "amount") != u.amount || paid.size() != 1 ||
      paid.front() != read_string_field(debt, "payBookId") || paid_at != instant_field(u.newest, "time"))
    return fail_code("DELETE_YOUNG_PAYMENT");
  return cancel_pay_book_payment(conn, u.session, payment, listeners);
}

// The re-open and grow ways take the newest instalment off the order and
// remove its voucher with the money it paid out.
Status take_instalment_off_order(DbConn& conn, CashbackUndo& u) {
  Json list = clone_array_or_empty(member_of(u.extra, "arrayCashback"));
  // Needs a non-empty list, which delete_rent_cashback has checked. The newest entry was copied
  // into the struct beforehand, so its time is still there for the voucher below.
  list.erase(list.end() - 1);
  u.extra["arrayCashback"] = std::move(list);
  const double total = number_field_or_nan(u.extra, "cashback") - u.amount;
  u.extra["cashback"] = make_json_number(total);
  // Mirrors the creation: moneyFromCustomer rises by the amount it was lowered by. With a running
  // total of 500, taking back 200 leaves 300 and kReturnLevelPart; taking back the last 300 leaves
  // 0 and kReturnLevelNone.
  const Json changes = {{"extraInfo", u.extra},
                        {"moneyFromCustomer", make_json_number(number_field(u.order, "moneyFromCustomer") + u.amount)},
                        {"returnLevel", total == 0 ? kReturnLevelNone : kReturnLevelPart}};
  if (auto st = update_sell_order_value(conn, u.orderId, changes); !st) return st;
  // The voucher is found by the order, the instalment's time and its amount, so these must be the
  // stored values and not those of the request.
  return remove_cashback_receipt(conn, u.session.ownerId, u.orderId, u.session.shopId,
                                 field_or_null(u.newest, "time"), u.amount);
}

}  // namespace

Result<Json> delete_rent_cashback(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners) {
  CashbackUndo u{.session = session, .orderId = read_string_field(body, "orderId")};
  auto order = find_rent_order(conn, session.shopId, u.orderId);
  if (!order) return fail(order.error());
  if (auto st = require_rent_status(*order, kRentReturned); !st) return fail(st.error());
  u.order = std::move(*order);
  u.extra = clone_object_or_empty(member_of(u.order, "extraInfo"));
  const Json& list = field_or_null(u.extra, "arrayCashback");
  // The list is tested for being empty before back() is read. The request's time must match the
  // last entry, so a client holding an outdated list cannot remove a different instalment by
  // mistake.
  if (!list.is_array() || list.empty() || !compare_time_or_loose_values(member_of(list.back(), "time"), member_of(body, "time")))
    return fail(make_invalid_data_error(kNotNewestCashback));
  // A copy, because the list it comes from is replaced when the instalment is taken off.
  u.newest = list.back();
  u.amount = number_field(u.newest, "moneyPay");
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(u.order, "contactId"), true);
  if (!customer) return fail(customer.error());
  // Creation tolerates a missing customer, but here the debt is written against one, so the undo
  // stops.
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  u.customer = std::move(**customer);
  auto debt = find_order_debt_entry(conn, session.shopId, u.orderId);
  if (!debt) return fail(debt.error());
  // No debt entry: the amount itself decides whether one is opened.
  if (!*debt) {
    if (auto st = reopen_cashback_debt(conn, u); !st) return fail(st.error());
    if (auto st = take_instalment_off_order(conn, u); !st) return fail(st.error());
    return Json::object();
  }
  // Uses the shop and contact of the debt entry itself, not those of the session or the order.
  auto payments = find_payments_of_pay_book(conn, read_string_field(**debt, "payBookId"),
                                            read_string_field(**debt, "shopId"), read_string_field(**debt, "contactId"));
  if (!payments) return fail(payments.error());
  // An unpaid entry can simply owe more, so no payment has to be cancelled.
  if (payments->empty()) {
    if (auto st = grow_cashback_debt(conn, u, **debt); !st) return fail(st.error());
    if (auto st = take_instalment_off_order(conn, u); !st) return fail(st.error());
    return Json::object();
  }
  // back() is taken as the newest payment, so this depends on the payments being listed oldest
  // first. The order is not touched here: the listeners take the instalment off, and doing it here
  // as well would subtract it twice.
  if (auto st = cancel_cashback_payment(conn, u, **debt, payments->back(), listeners); !st) return fail(st.error());
  return Json::object();
}

}  // namespace mirel
