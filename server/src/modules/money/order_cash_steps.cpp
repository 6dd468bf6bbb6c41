/*
 * Turns order events into cash-book entries and money-source movements. The table at the end ties
 * each event to a handler, which reads the payload, decides whether money moved, and hands over to
 * write_and_move for a payment or refund_and_move for money going back. Both helpers load the
 * shop, store the entry through order_cash.cpp and then adjust the source. Handlers that receive
 * PayBookChanges finish by deleting the entries of removed debts, and a failed write or refund
 * stops them before that.
 */
#include "modules/money/order_cash_steps.hpp"

#include <optional>
#include <string>

#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_cash.hpp"
#include "modules/money/paybook_cash.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The shop row and the contact's name, read by every entry-writing step.
struct EntrySetting {
  Json shop;
  Json contact_name;
};

// The name is looked up from the document together with the payload's customer. A failure of
// either read ends the step before anything is written.
Result<EntrySetting> read_entry_setting(DbConn& conn, const Session& session, const Json& document,
                                        const Json& payload) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto name = payload_contact_name(conn, document, field_or_null(payload, "customer"));
  if (!name) return fail(name.error());
  return EntrySetting{std::move(*shop), std::move(*name)};
}

using EntryWriter = Result<std::optional<Json>> (*)(DbConn&, const CashEntryContext&, const Json&, double, double);

// Writes one document entry and moves its source with `action`.
Status write_and_move(DbConn& conn, const Session& session, const Json& payload, const Json& document,
                      EntryWriter writer, double amount, double paid_before, const Json& source, const Json& time,
                      const std::string& employee, std::string_view action) {
  auto setting = read_entry_setting(conn, session, document, payload);
  if (!setting) return fail(setting.error());
  // The context holds references and a string view, not copies, so setting, source, time and
  // employee must all outlive the writer call below.
  const CashEntryContext ctx{setting->shop, setting->contact_name, source, time, employee};
  auto entry = writer(conn, ctx, document, amount, paid_before);
  if (!entry) return fail(entry.error());
  // The entry is passed on as the writer gave it, which can be none, for example for a zero sale
  // payment. No outcome is read back, so the step reports success once the entry itself is stored.
  apply_cash_book_create_to_sources(conn, *entry, session.shopId, employee, action);
  return {};
}

// Writes a refund entry and moves its source with `action`.
Status refund_and_move(DbConn& conn, const Session& session, bool is_update, double amount, const Json& source,
                       const Json& time, const std::string& employee, std::string_view kind, const std::string& code,
                       const Json& contact_id, std::string_view action) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // The context needs some name to refer to, but write_refund_cash_book never reads it. A null
  // stands in and the contact lookup is spared.
  const Json no_name;
  const CashEntryContext ctx{*shop, no_name, source, time, employee};
  auto entry = write_refund_cash_book(conn, ctx, is_update, amount, kind, code, contact_id);
  if (!entry) return fail(entry.error());
  apply_cash_book_create_to_sources(conn, *entry, session.shopId, employee, action);
  return {};
}

// One of the two flags is enough. Sale and return handlers use this to avoid booking the same
// money a second time.
bool order_route_booked(const Json& payload) {
  const Json& context = field_or_null(payload, "contextData");
  return truthy_field(context, "posDebtOffsetHandled") || truthy_field(context, "retainedChangeHandled");
}

// Falls back to the shop owner of the session. Handlers for newly created documents read
// employeeId from the document itself instead, with the same fallback.
std::string payload_employee(const Json& payload, const Session& session) {
  return text_member_or(payload, "employeeId", session.ownerId);
}

// Used for refunds on an update, which are dated at the moment of handling. Cancellations take the
// payload's time.
Json now_time() { return Json(format_now_iso()); }

}  // namespace

// Amount, source, time and employee all come from the order. Its moneyPay is the whole first
// payment, so paid_before is 0: paying 300 on a net of 1000 is noted as partial.
Status write_import_order_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order = field_or_null(payload, "importOrder");
  if (!truthy_field(order, "moneyPay")) return {};
  return write_and_move(conn, session, payload, order, write_import_order_payment_cash_book,
                        number_field(order, "moneyPay"), 0, field_or_null(order, "typeOfMoneyId"),
                        field_or_null(order, "time"), text_member_or(order, "employeeId", session.ownerId),
                        kCreateImportOrder);
}

Status on_update_import_order_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldImportOrder");
  const Json& refund = field_or_null(payload, "refundData");
  // A refund needs both an old payment above the new total and refund data in the payload. With
  // 800 paid, a new total of 600 qualifies and one of 800 does not. The amount booked is
  // refundData's own moneyPay, not the difference of 200.
  if (!(number_field(old_order, "moneyPay") > number_field(field_or_null(payload, "newImportOrder"), "netAmount")) ||
      !is_value_truthy(refund))
    return {};
  return refund_and_move(conn, session, true, number_field(refund, "moneyPay"),
                         field_or_null(refund, "typeOfMoneyId"), now_time(), payload_employee(payload, session),
                         kReferImportOrder, value_to_display_text(field_or_null(old_order, "warehouseCode")),
                         field_or_null(old_order, "contactId"), kUpdateImportOrder);
}

Status on_cancel_return_order_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  const Json& ret = field_or_null(payload, "returnOrder");
  // A return whose extraInfo carries a referId gets no refund entry when it is cancelled, nor does
  // a payload for which skips_refund holds.
  if (truthy_field(field_or_null(ret, "extraInfo"), "referId") || skips_refund(payload)) return {};
  return refund_and_move(conn, session, false, number_field(payload, "moneyPay"),
                         field_or_null(payload, "typeOfMoneyId"), field_or_null(payload, "time"),
                         payload_employee(payload, session), kReferReturnOrder, order_code_for_cash_book(ret),
                         field_or_null(ret, "contactId"), kCancelReturnOrder);
}

// Only retainedChangeHandled stops this step. Unlike the handlers using order_route_booked, it
// still books when just posDebtOffsetHandled is set.
Status on_pay_order_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  if (truthy_field(field_or_null(payload, "contextData"), "retainedChangeHandled")) return {};
  const Json& name = field_or_null(payload, "orderName");
  const std::string kind = name.is_string() ? name.get<std::string>() : std::string();
  // Stays null for an orderName that is not a string or not one of the three kinds, and the step
  // then ends as a success without writing.
  EntryWriter writer = nullptr;
  if (kind == kReferSellOrder)
    writer = write_sell_order_payment_cash_book;
  else if (kind == kReferImportOrder)
    writer = write_import_order_payment_cash_book;
  else if (kind == kReferReturnOrder)
    writer = write_return_order_payment_cash_book;
  // The sale and return writers drop a zero amount themselves. The import writer looks only at
  // netAmount, hence the extra test for that kind.
  const double amount = number_field(payload, "moneyPay");
  // The import voucher is written only for money that moved.
  if (!writer || (kind == kReferImportOrder && amount == 0)) return {};
  const Json& order = field_or_null(payload, "order");
  // The order's moneyPay serves as the sum paid before, so the payload's order must not yet
  // include this payment. On a net of 400 with 200 paid, a payment of 100 gives 300 and is
  // partial; a copy already showing 300 would give 400 and be noted as full.
  return write_and_move(conn, session, payload, order, writer, amount, number_field(order, "moneyPay"),
                        field_or_null(payload, "typeOfMoneyId"), field_or_null(payload, "time"),
                        payload_employee(payload, session), kPayOrder);
}

Status on_create_sell_order_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  // An order created without payment has nothing to book yet; later payments come through
  // on_pay_order_cash_book or the status change.
  if (order_route_booked(payload) || !truthy_field(order, "moneyPay")) return {};
  return write_and_move(conn, session, payload, order, write_sell_order_payment_cash_book,
                        number_field(order, "moneyPay"), 0, field_or_null(order, "typeOfMoneyId"),
                        field_or_null(order, "time"), text_member_or(order, "employeeId", session.ownerId),
                        kCreateSellOrder);
}

Status on_update_sell_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                       PayBookChanges& changes) {
  const Json& old_order = field_or_null(payload, "oldOrder");
  const Json& refund = field_or_null(payload, "refundData");
  // Same rule as for import orders: the old payment has to exceed the new total and refund data
  // has to be present. The code and contact are taken from the old order.
  if (number_field(old_order, "moneyPay") > number_field(field_or_null(payload, "newOrder"), "netAmount") &&
      is_value_truthy(refund))
    if (auto st = refund_and_move(
            conn, session, true, number_field(refund, "moneyPay"), field_or_null(refund, "typeOfMoneyId"), now_time(),
            payload_employee(payload, session), kReferSellOrder, order_code_for_cash_book(old_order),
            field_or_null(old_order, "contactId"), kUpdateSellOrder);
        !st)
      return st;
  // Runs whether or not there was a refund, because an update can remove debts without giving
  // money back.
  return delete_removed_debts_cash_books(conn, session, changes);
}

// Books at most one entry per status change: a receipt when a delivering order is completed, or a
// refund when an order is cancelled. Other transitions write none and go straight to the debt
// clean-up.
Status on_change_status_sell_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                              PayBookChanges& changes) {
  const Json& order = field_or_null(payload, "order");
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  const std::string employee = payload_employee(payload, session);
  const Json& source = field_or_null(payload, "typeOfMoneyId");
  const Json& time = field_or_null(payload, "time");
  // Starts out as success, so a transition that matches neither branch passes the check below and
  // the removed debts are still handled.
  Status written;
  if (from == kOrderDelivering && to == kOrderCompleted && !order_route_booked(payload)) {
    // The receipt's note reads the order as completed, which the payload's copy is not yet.
    const Json completed = merge_object_fields(&order, Json{{"statusOfOrder", kOrderCompleted}});
    written =
        write_and_move(conn, session, payload, completed, write_sell_order_payment_cash_book,
                       number_field(payload, "moneyPay"), 0, source, time, employee, kChangeStatusSellOrder);
  } else if (to == kOrderCancelled && (from == kOrderConfirmed || from == kOrderDelivering || from == kOrderCompleted) &&
             !order_route_booked(payload) && !skips_refund(payload)) {
    // The amount is the payload's moneyPay, the sum to give back as sent with the event. If it is
    // 0, write_refund_cash_book returns no row and the step still succeeds.
    written = refund_and_move(conn, session, false, number_field(payload, "moneyPay"), source, time, employee,
                              kReferSellOrder, order_code_for_cash_book(order), field_or_null(order, "contactId"),
                              kChangeStatusSellOrder);
  }
  // Stops here on a failed entry, so the removed debts' entries are not deleted after an error.
  if (!written) return written;
  return delete_removed_debts_cash_books(conn, session, changes);
}

Status on_create_return_order_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& ret = field_or_null(payload, "returnOrder");
  // No voucher is written when extraInfo.moneyFromRecall is set, even if the return has a
  // moneyPay.
  if (order_route_booked(payload) || !truthy_field(ret, "moneyPay") ||
      truthy_field(field_or_null(ret, "extraInfo"), "moneyFromRecall"))
    return {};
  return write_and_move(conn, session, payload, ret, write_return_order_payment_cash_book,
                        number_field(ret, "moneyPay"), 0, field_or_null(ret, "typeOfMoneyId"),
                        field_or_null(ret, "time"), text_member_or(ret, "employeeId", session.ownerId),
                        kCreateReturnOrder);
}

// Import counterpart of the sale's status change, with two differences: the order's own moneyPay
// is passed as the sum paid before, and the flags in contextData are not consulted.
Status on_change_status_import_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                                PayBookChanges& changes) {
  const Json& order = field_or_null(payload, "importOrder");
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  const std::string employee = payload_employee(payload, session);
  const Json& source = field_or_null(payload, "typeOfMoneyId");
  const Json& time = field_or_null(payload, "time");
  const double amount = number_field(payload, "moneyPay");
  Status written;
  // Zero is excluded here because the import writer would book it. With a net of 1000, 400 on the
  // order and 600 in the payload, the sum reaches 1000 and counts as paid in full.
  if (from == kImportOrdered && to == kImportReceived && amount != 0) {
    written = write_and_move(conn, session, payload, order, write_import_order_payment_cash_book, amount,
                             number_field(order, "moneyPay"), source, time, employee, kChangeStatusImportOrder);
  } else if (to == kImportCancelled && (from == kImportReceived || from == kImportOrdered) && !skips_refund(payload)) {
    // Import orders show their warehouseCode in the note, where sales and returns use
    // order_code_for_cash_book.
    written = refund_and_move(conn, session, false, amount, source, time, employee, kReferImportOrder,
                              value_to_display_text(field_or_null(order, "warehouseCode")),
                              field_or_null(order, "contactId"), kChangeStatusImportOrder);
  }
  if (!written) return written;
  // As with sales, the clean-up follows every status change whose entry did not fail, including
  // those that booked nothing.
  return delete_removed_debts_cash_books(conn, session, changes);
}

namespace {

// Each event appears once. Handlers without a PayBookChanges parameter are wrapped in
// payload_only_step to fit the common step signature; one that starts to need the changes must
// take the parameter and drop the wrapper. A new handler has no effect through this table until it
// gets a row.
constexpr MoneyStep kOrderCashSteps[] = {
    {kPayOrder, kCashBookStep, payload_only_step<on_pay_order_cash_book>},
    {kCreateSellOrder, kCashBookStep, payload_only_step<on_create_sell_order_cash_book>},
    {kUpdateSellOrder, kCashBookStep, on_update_sell_order_cash_books},
    {kChangeStatusSellOrder, kCashBookStep, on_change_status_sell_order_cash_books},
    {kCreateReturnOrder, kCashBookStep, payload_only_step<on_create_return_order_cash_book>},
    {kCancelReturnOrder, kCashBookStep, payload_only_step<on_cancel_return_order_cash_books>},
    {kCreateImportOrder, kCashBookStep, payload_only_step<write_import_order_cash_book>},
    {kUpdateImportOrder, kCashBookStep, payload_only_step<on_update_import_order_cash_books>},
    {kChangeStatusImportOrder, kCashBookStep, on_change_status_import_order_cash_books},
};

}  // namespace

// The span points at a constant array with static storage, so callers may keep it for as long as
// the program runs.
std::span<const MoneyStep> order_cash_steps() { return kOrderCashSteps; }

}  // namespace mirel
