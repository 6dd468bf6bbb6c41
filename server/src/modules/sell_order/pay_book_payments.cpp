/*
 * Carries a pay-book payment over to the documents whose debts it settles, and takes it back when
 * the payment is cancelled. Each id in payForIds leads to a debt row, whose referFromName decides
 * the path and whose referFromId names the document. Order documents get a payment row and a
 * changed moneyPay, while rent orders keep a cash-back record inside extraInfo. The cancel walks
 * the same ids twice, first for order documents and then for rent orders. Both directions stop at
 * the first error, with earlier writes already made.
 */
#include "modules/sell_order/pay_book_payments.hpp"

#include <optional>
#include <string>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What one pay-book payment hands to every document it settles.
struct PayBookPayment {
  std::string shopId;
  Json time;
  // Held as JSON, like time and employeeId, so that a field absent from the payload passes on as
  // null.
  Json typeOfMoneyId;
  Json employeeId;
};

// Decides only which status the payment row is given; import and sale documents otherwise take the
// same path.
bool is_import_document(std::string_view kind) { return kind == kReferImportOrder || kind == kReferReturnImport; }

// The payment is recorded with the status of a received import (1) on import
// documents and of a completed order (5) on sales and returns, whatever the
// document's own status.
Status pay_document(DbConn& conn, const PayBookPayment& pay, std::string_view kind, std::string_view order_id,
                    double amount) {
  const std::int64_t status = is_import_document(kind) ? kImportReceived : kOrderCompleted;
  auto stored = insert_order_pay(conn, OrderPayDraft{.shopId = pay.shopId,
                                                     .orderId = order_id,
                                                     .typeOfMoneyId = pay.typeOfMoneyId,
                                                     .amount = amount,
                                                     .time = pay.time,
                                                     .payType = kPayAfterCompletion,
                                                     .orderStatus = status,
                                                     .referName = kind,
                                                     .moneyFromCustomer = std::nullopt,
                                                     .employeeId = pay.employeeId});
  if (!stored) return fail(stored.error());
  // The document's moneyPay grows by the amount just stored as a row, so the two must succeed
  // together. cancel_document_pay undoes this with the same call and a negative amount.
  return add_order_money_pay(conn, kind, order_id, amount);
}

// A copy of the rent order's extraInfo (an empty object when it is none)
// whose cash-back record is started (cashback 0, no arrayCashback entries)
// when its cashback counts as "none yet": missing, null, false, 0 or "".
Json cashback_extra_info(const Json& order) {
  // Works on a copy, so nothing changes in the order until the caller writes the result back as
  // extraInfo.
  Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  // A cashback of 0 also clears entries still in the array, so a record that went back to zero
  // starts afresh with the next payment.
  if (!truthy_field(extra, "cashback")) {
    extra["cashback"] = 0;
    extra["arrayCashback"] = Json::array();
  }
  return extra;
}

Status pay_rent_cashback(DbConn& conn, const PayBookPayment& pay, std::string_view order_id, double amount) {
  auto found = find_sell_order_by_id(conn, pay.shopId, order_id);
  if (!found) return fail(found.error());
  // A rent order that is not found counts as success and writes nothing here, so the remaining
  // debts are still handled.
  if (!*found) return {};
  const Json& order = **found;
  Json extra = cashback_extra_info(order);
  Json entry = Json::object();
  entry["moneyPay"] = make_json_number(amount);
  entry["typeOfMoneyId"] = pay.typeOfMoneyId;
  entry["time"] = pay.time;
  // A record with a cashback amount but no usable array reaches this point unchanged, and the
  // entry needs an array to be appended to.
  if (!extra.contains("arrayCashback") || !extra["arrayCashback"].is_array()) extra["arrayCashback"] = Json::array();
  extra["arrayCashback"].push_back(std::move(entry));
  const double cashback = number_field(extra, "cashback") + amount;
  extra["cashback"] = make_json_number(cashback);
  // With needReturnMoney 500, moneyComplete 200 and cashback 100, paying 200 gives 300 + 200 =
  // 500, which sets returnLevel 0; paying 150 gives 450 and level 11. The comparison is for
  // equality, and it must come before extra is moved into the changes.
  const bool settled = cashback + number_field(extra, "moneyComplete") == number_field(extra, "needReturnMoney");
  Json changes = Json::object();
  changes["extraInfo"] = std::move(extra);
  changes["returnLevel"] = settled ? 0 : 11;
  // Money handed back to the customer lowers what the order holds from the customer; the cancel
  // adds the same amount again.
  changes["moneyFromCustomer"] = make_json_number(number_field(order, "moneyFromCustomer") - amount);
  return update_sell_order_value(conn, order_id, changes);
}

// Sends one debt to the path for its kind. A kind that is neither an order document nor a rent
// order records no payment, but still reaches the money type step with a successful status.
Status pay_one_entry(DbConn& conn, const PayBookPayment& pay, const Json& pay_book, double amount) {
  const std::string order_id = read_string_field(pay_book, "referFromId");
  const std::string kind = read_string_field(pay_book, "referFromName");
  Status done;
  if (is_order_document(kind)) {
    done = pay_document(conn, pay, kind, order_id, amount);
  } else if (kind == kReferRentOrder) {
    done = pay_rent_cashback(conn, pay, order_id, amount);
  }
  if (!done) return done;
  // Comes after the payment, so a failed payment adds no money type to the document.
  return add_order_money_type(conn, order_id, kind, pay.typeOfMoneyId);
}

}  // namespace

// Reads the common values once and then settles the debts in the order of payForIds.
Status pay_orders_from_pay_book(DbConn& conn, const Json& payload) {
  const PayBookPayment pay{.shopId = read_string_field(field_or_null(payload, "shop"), "shopId"),
                           .time = field_or_null(payload, "time"),
                           .typeOfMoneyId = field_or_null(payload, "typeOfMoneyId"),
                           .employeeId = field_or_null(payload, "employeeId")};
  const Json* pay_books = get_object_field(payload, "mapPayBooks");
  const Json& amounts = field_or_null(payload, "mapAmount");
  for (const std::string& id : read_string_list(member_of(payload, "payForIds"))) {
    const Json* pay_book = pay_books != nullptr ? member_of(*pay_books, id) : nullptr;
    // An id without a row in mapPayBooks is skipped, and without the map every id is.
    if (pay_book == nullptr) continue;
    // The amount is found under the pay-book id, not under the id of the order it pays.
    if (auto done = pay_one_entry(conn, pay, *pay_book, number_field_in(&amounts, id)); !done) return done;
  }
  return {};
}

// ---- the cancel of a pay-book payment ----

namespace {

// A payment made on a document through the pay book is deleted, its amount
// leaves moneyPay, and typeOfMoneyIds becomes the types of the payments left.
Status cancel_document_pay(DbConn& conn, const Json& debt, const Json& match) {
  const std::string kind = read_string_field(debt, "referFromName");
  const std::string order_id = read_string_field(debt, "referFromId");
  const Json payment = object_field_or_empty(match, "payment");
  const std::string pay_id = read_string_field(payment, "orderPayId");
  if (auto removed = delete_pay_row(conn, pay_id); !removed) return removed;
  // Takes the amount from the stored payment row rather than from the pay book, so moneyPay drops
  // by what that row added.
  if (auto done = add_order_money_pay(conn, kind, order_id, -number_field(payment, "amount")); !done) return done;
  const std::vector<Json> payments = read_object_list(member_of(match, "payments"));
  // The list in match was gathered before the delete and may still hold the removed payment, which
  // is why its id is passed along. With payment 1 of type A and payment 2 of type B, cancelling 1
  // leaves B.
  return set_order_money_types(conn, order_id, kind, other_pay_money_types(payments, pay_id));
}

// The cash-back the payment gave a rent order is taken back: its records of
// the payment's time go, the amount leaves cashback and returns to
// moneyFromCustomer; returnLevel 10 when nothing is paid back any more.
Status cancel_rent_cashback(DbConn& conn, const Json& debt, const Json& pay_book, const std::string& id) {
  const std::string order_id = read_string_field(debt, "referFromId");
  auto found = find_sell_order_by_id(conn, read_string_field(debt, "shopId"), order_id);
  if (!found) return fail(found.error());
  if (!*found) return {};
  const Json& order = **found;
  Json extra = cashback_extra_info(order);
  // Rent orders have no payment row to read, so the amount comes from the pay book's mapAmount
  // under the debt's id.
  const double amount = number_field_in(&field_or_null(pay_book, "mapAmount"), id);
  const Json* paid_at = member_of(pay_book, "time");
  Json kept = Json::array();
  // The entries carry no payment id, only money, type and time, so the pay book's time is what
  // links them to the payment. Times are compared as instants, not as text.
  for (const Json& entry : array_field_or_empty(extra, "arrayCashback")) {
    if (!same_instant(member_of(entry, "time"), paid_at)) kept.push_back(entry);
  }
  extra["arrayCashback"] = std::move(kept);
  const double cashback = number_field(extra, "cashback") - amount;
  extra["cashback"] = make_json_number(cashback);
  Json changes = Json::object();
  changes["extraInfo"] = std::move(extra);
  // A cashback of 300 less a cancelled 200 leaves 100 and level 11; cancelling the full 300 leaves
  // 0 and level 10.
  changes["returnLevel"] = cashback == 0 ? 10 : 11;
  changes["moneyFromCustomer"] = make_json_number(number_field(order, "moneyFromCustomer") + amount);
  return update_sell_order_value(conn, order_id, changes);
}

}  // namespace

Status cancel_order_pays_of_pay_book(DbConn& conn, const Json& payload) {
  const Json& pay_book = field_or_null(payload, "payBook");
  const Json& related = field_or_null(payload, "mapRelatePayBook");
  Json matches;
  // Matches already in the payload are used as given. Otherwise they are worked out here, and a
  // failed check returns before anything is deleted.
  if (const Json* given = get_object_field(payload, "orderPaysToCancel")) {
    matches = *given;
  } else {
    auto checked = check_order_pays_match_pay_books(conn, pay_book, related);
    if (!checked) return fail(checked.error());
    matches = std::move(*checked);
  }
  const std::vector<std::string> ids = read_string_list(member_of(pay_book, "payForIds"));
  for (const std::string& id : ids) {
    const Json* debt = member_of(related, id);
    const Json* match = member_of(matches, id);
    // An order document needs both its debt row and a match, since the match names the payment to
    // delete. Ids lacking either one are passed over.
    if (debt == nullptr || match == nullptr || !is_order_document(read_string_field(*debt, "referFromName"))) continue;
    if (auto done = cancel_document_pay(conn, *debt, *match); !done) return done;
  }
  // Rent orders are handled without a match, because their cash-back is found in the order's own
  // extraInfo.
  for (const std::string& id : ids) {
    const Json* debt = member_of(related, id);
    if (debt == nullptr || read_opt_string_field(*debt, "referFromName") != kReferRentOrder) continue;
    if (auto done = cancel_rent_cashback(conn, *debt, pay_book, id); !done) return done;
  }
  return {};
}

}  // namespace mirel
