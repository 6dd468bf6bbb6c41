/*
 * Keeps the pay book in line with sales, rentals, returns and imports by booking the gap between
 * what was paid and what was due. A table at the end ties each event to one step, which reads the
 * payload, leaves early when there is nothing to book, and resolves the contact where it needs
 * one. Undoing a document closes or deletes its earlier entry before a refund entry is considered.
 * Steps append what they created, closed or deleted to the caller's PayBookChanges and stop at the
 * first error, so changes recorded before that error remain in it.
 */
#include "modules/money/document_debt_steps.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>

#include "modules/money/contact_lookup.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/document_debts.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/payload_fields.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// These texts go with an entry when it is closed and tell the reader why the debt ended: the order
// was updated, the order was cancelled, or the return was cancelled.
constexpr std::string_view kClosedByUpdate = "(Hết nợ do đã cập nhật đơn hàng)";
constexpr std::string_view kClosedByCancel = "(Hết nợ do đã hủy đơn hàng)";
constexpr std::string_view kClosedByReturnCancel = "(Hết nợ do đã hủy đơn trả hàng)";

// An employeeId string in the payload wins, even an empty one; otherwise the document's own field
// and the session decide.
std::string document_employee(const Json& payload, const Json& document, const Session& session) {
  const Json& own = member_or_null(payload, "employeeId");
  return own.is_string() ? own.get<std::string>() : employee_or_owner(document, "employeeId", session);
}

// Tells only that nothing is left to book. Paying too much is a mismatch as well, so 500 paid on
// 300 goes on just as 100 paid on 300 does, and the step or the writer works out the direction.
bool paid_matches_net(const Json& document) {
  return json_values_loosely_equal(member_or_null(document, "moneyPay"), member_or_null(document, "netAmount"));
}

// The part of the document settled with recalled goods instead of money. It is added to the paid
// amount when a sale completes or an import is received, and taken off the refund when either is
// cancelled.
double recall_money(const Json& document) {
  return number_member(member_or_null(document, "extraInfo"), "moneyFromRecall");
}

// Holds back only the refund entry: the cancel steps ask this after they have closed the
// document's debt.
bool skips_refund(const Json& payload) {
  return truthy_member(member_or_null(payload, "contextData"), "skipRefundOnCancel");
}

Status add_created(Result<Json> row, PayBookChanges& changes) {
  if (!row) return fail(row.error());
  changes.created.push_back(std::move(*row));
  return {};
}

// For writers that may decide to write no entry: none is a success and leaves the changes as they
// are.
Status add_created(Result<std::optional<Json>> row, PayBookChanges& changes) {
  if (!row) return fail(row.error());
  if (*row) changes.created.push_back(std::move(**row));
  return {};
}

// Finding nothing to delete is a success too, so callers need not check first whether an entry
// exists.
Status add_deleted(Result<std::optional<Json>> removal, PayBookChanges& changes) {
  if (!removal) return fail(removal.error());
  if (*removal) changes.deleted.push_back(std::move(**removal));
  return {};
}

}  // namespace

// Books the debt of a sale that is created already completed. A sale created in another status is
// passed over here; the status step books it when it goes from delivering to completed. The writer
// receives both amounts, such as 300 paid of 500, and the entry takes the order's own time.
Status on_create_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes) {
  const Json& order = member_or_null(payload, "order");
  if (context_debt_already_handled(payload) || integer_member(order, "statusOfOrder") != kOrderCompleted ||
      paid_matches_net(order))
    return {};
  // The contact is resolved after the exits above, so a sale with nothing to book costs no lookup.
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  return add_created(write_sell_order_pay_book(conn, document_employee(payload, order, session), session.shopId,
                                               member_or_null(order, "time"), member_or_null(order, "orderId"),
                                               number_member(order, "moneyPay"), number_member(order, "netAmount"),
                                               order_code_for_pay_book(order), *contact),
                     changes);
}

namespace {

// The old order's debt when the contact stays: closed when live and partly
// paid, else deleted. Gives whether an old entry was found.
Result<bool> retire_old_sale_debt(DbConn& conn, const Session& session, const Json& payload, PayBookChanges& changes) {
  const Json& old_order = member_or_null(payload, "oldOrder");
  const Json& order_id = member_or_null(old_order, "orderId");
  const Json& contact_id = member_or_null(old_order, "contactId");
  auto entry = find_document_pay_books(conn, order_id, kReferSellOrder, contact_id, session.shopId, false);
  if (!entry) return fail(entry.error());
  // An entry with payments on it is closed rather than deleted, so the record those payments refer
  // to stays in the book. An entry that is no longer live, or has nothing paid, falls through to
  // the deletion.
  if (*entry && integer_member(**entry, "aliveStatus") == kAlive && number_member(**entry, "paid") > 0) {
    auto summary = close_document_pay_book(conn, **entry, kClosedByUpdate);
    if (!summary) return fail(summary.error());
    changes.closed.push_back(std::move(*summary));
    return true;
  }
  if (auto st = add_deleted(delete_document_pay_book(conn, member_or_null(payload, "contextData"), order_id,
                                                     kReferSellOrder, contact_id, session.shopId),
                            changes);
      !st)
    return fail(st.error());
  // The entry was read before the deletion, so this tells whether there was one, not whether it is
  // still there.
  return entry->has_value();
}

}  // namespace

Status on_update_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes) {
  const Json& changed = member_or_null(payload, "changedData");
  // Only a new amount, contact or time touches the debt. The amount and the time are tested
  // against null, so a netAmount changed to 0 still counts, while an empty contactId does not.
  if (member_or_null(changed, "netAmount").is_null() && !truthy_member(changed, "contactId") &&
      member_or_null(changed, "time").is_null())
    return {};
  const Json& old_order = member_or_null(payload, "oldOrder");
  const Json& new_order = member_or_null(payload, "newOrder");
  const bool same_contact =
      json_values_loosely_equal(member_or_null(old_order, "contactId"), member_or_null(new_order, "contactId"));
  bool found_old = false;
  // With the same contact the old debt may be kept as closed. When the contact changes, the old
  // contact's entry goes to deletion without the check for payments, and found_old stays false.
  if (same_contact) {
    auto found = retire_old_sale_debt(conn, session, payload, changes);
    if (!found) return fail(found.error());
    found_old = *found;
  } else if (auto st = add_deleted(delete_document_pay_book(conn, member_or_null(payload, "contextData"),
                                                            member_or_null(old_order, "orderId"), kReferSellOrder,
                                                            member_or_null(old_order, "contactId"), session.shopId),
                                   changes);
             !st) {
    return st;
  }
  auto contact =
      contact_or_lookup(conn, member_or_null(payload, "newCustomer"), member_or_null(new_order, "contactId"));
  if (!contact) return fail(contact.error());
  const std::string employee = document_employee(payload, new_order, session);
  if (integer_member(new_order, "statusOfOrder") == kOrderCompleted && !paid_matches_net(new_order)) {
    // An entry that replaces an earlier one of the same contact is dated now; otherwise it takes
    // the payload's time.
    const Json time = found_old ? Json(format_now_iso()) : member_or_null(payload, "time");
    if (auto st = add_created(
            write_sell_order_pay_book(conn, employee, session.shopId, time, member_or_null(new_order, "orderId"),
                                      number_member(new_order, "moneyPay"), number_member(new_order, "netAmount"),
                                      order_code_for_pay_book(new_order), *contact),
            changes);
        !st)
      return st;
  }
  // What the customer had paid beyond the new total: 500 paid and a new netAmount of 300 leave 200
  // to give back. The writer also gets the refund's own moneyPay, say 150, to set against it. A
  // sale moved to another contact gets no such entry, and the order's status plays no part.
  const double owed = number_member(old_order, "moneyPay") - number_member(new_order, "netAmount");
  if (!(owed > 0) || !truthy_member(payload, "refundData") || !same_contact) return {};
  return add_created(
      write_order_update_refund_pay_book(conn, employee, session.shopId, Json(format_now_iso()), owed,
                                         number_member(member_or_null(payload, "refundData"), "moneyPay"),
                                         kReferSellOrder, order_code_for_pay_book(old_order), *contact),
      changes);
}

Status on_change_status_sell_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                             PayBookChanges& changes) {
  const Json& order = member_or_null(payload, "order");
  const std::int64_t from = integer_member(payload, "oldStatus");
  const std::int64_t to = integer_member(payload, "newStatus");
  // A debt the order route already booked (counter offset, kept change) is left to it entirely.
  if (context_debt_already_handled(payload)) return {};
  // Only these two transitions concern the pay book; a sale cancelled while still delivering, for
  // example, leaves here without a change.
  const bool completes = from == kOrderDelivering && to == kOrderCompleted;
  const bool cancels = from == kOrderCompleted && to == kOrderCancelled;
  if (!completes && !cancels) return {};
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  const std::string employee = document_employee(payload, order, session);
  if (completes) {
    // Recalled goods count as payment. With a netAmount of 500 and moneyPayAfter of 300, a recall
    // worth 200 settles the sale and nothing is written; a recall worth 100 makes the writer see
    // 400 of 500.
    const double paid = number_member(payload, "moneyPayAfter") + recall_money(order);
    if (json_values_loosely_equal(Json(paid), member_or_null(order, "netAmount"))) return {};
    return add_created(
        write_sell_order_pay_book(conn, employee, session.shopId, member_or_null(payload, "time"),
                                  member_or_null(order, "orderId"), paid, number_member(order, "netAmount"),
                                  order_code_for_pay_book(order), *contact),
        changes);
  }
  // The debt is closed before the contact's state is looked at, so an inactive contact's debt ends
  // too; only the refund entry depends on `active`.
  if (auto st = close_document_pay_book_if_alive(conn, member_or_null(order, "orderId"), kReferSellOrder,
                                                 member_or_null(order, "contactId"), session.shopId, kClosedByCancel,
                                                 changes);
      !st)
    return st;
  if (!truthy_member(*contact, "active") || skips_refund(payload)) return {};
  // Recalled goods were not paid in money, so they are taken off the amount to refund: a moneyPay
  // of 500 with 200 from recalls leaves 300, which the writer sets against the moneyPay of the
  // event.
  return add_created(write_order_cancel_refund_pay_book(conn, employee, session.shopId, member_or_null(payload, "time"),
                                                        number_member(order, "moneyPay") - recall_money(order),
                                                        number_member(payload, "moneyPay"), kReferSellOrder,
                                                        order_code_for_pay_book(order), *contact),
                     changes);
}

// The contact comes from the payload itself, not from the order, and needs no lookup because
// closing takes just its id. This step writes no refund entry.
Status on_cancel_rent_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes) {
  return close_document_pay_book_if_alive(conn, member_or_null(member_or_null(payload, "order"), "orderId"),
                                          kReferRentOrder, member_or_null(payload, "contactId"), session.shopId,
                                          kClosedByCancel, changes);
}

Status on_complete_rent_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                        PayBookChanges& changes) {
  // The sign of needReturnMoney gives the direction and its size the amount due. With -300 and 100
  // paid, the customer owes 200; with 300 and 100 paid, the shop still owes 200 of the deposit.
  // Equal sizes mean the rental is settled.
  const double complete = number_member(payload, "moneyComplete");
  const double give_back = number_member(payload, "needReturnMoney");
  if (complete == std::fabs(give_back)) return {};
  const Json& order = member_or_null(payload, "order");
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  const std::string code = order_code_for_pay_book(order);
  const std::string name = value_to_display_text(member_or_null(*contact, "fullName"));
  const bool owed_by_customer = give_back < 0;
  const std::string note = owed_by_customer
                               ? fmt::format("Ghi nợ cho đơn cho thuê {} của {}", code, name)
                               : fmt::format("Chưa trả lại tiền cọc cho đơn cho thuê {} của {}", code, name);
  return add_created(
      write_debt_entry(conn, document_employee(payload, order, session), session.shopId,
                            member_or_null(payload, "time"), std::fabs(complete - std::fabs(give_back)),
                            owed_by_customer ? kContactOwesShop : kShopOwesContact, *contact,
                            DocumentRef{member_or_null(order, "orderId"), std::string(kReferRentOrder)}, note),
      changes);
}

Status on_create_return_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                        PayBookChanges& changes) {
  const Json& ret = member_or_null(payload, "returnOrder");
  if (context_debt_already_handled(payload) || paid_matches_net(ret)) return {};
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(ret, "contactId"));
  if (!contact) return fail(contact.error());
  // On a return the money flows to the customer. For goods worth 300, a payout of 500 leaves the
  // customer owing 200, and a payout of 100 leaves the shop owing 200.
  const double diff = number_member(ret, "moneyPay") - number_member(ret, "netAmount");
  const std::string code = order_code_for_pay_book(ret);
  const bool owed_by_customer = diff > 0;
  const std::string note = owed_by_customer ? fmt::format("Khách chưa trả lại tiền thừa cho đơn trả hàng {}", code)
                                            : fmt::format("Ghi nợ cho đơn trả hàng {}", code);
  return add_created(
      write_debt_entry(conn, document_employee(payload, ret, session), session.shopId, member_or_null(ret, "time"),
                            std::fabs(diff), owed_by_customer ? kContactOwesShop : kShopOwesContact, *contact,
                            DocumentRef{member_or_null(ret, "orderId"), std::string(kReferReturnOrder)}, note),
      changes);
}

Status on_create_return_import_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                         PayBookChanges& changes) {
  const Json& ret = member_or_null(payload, "returnImport");
  // Unlike a customer return, this step does not ask whether the context has already handled the
  // debt; equal amounts are its one early exit.
  if (paid_matches_net(ret)) return {};
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(ret, "contactId"));
  if (!contact) return fail(contact.error());
  const std::string note =
      fmt::format("Ghi nợ trả hàng nhập {}", value_to_display_text(member_or_null(ret, "warehouseCode")));
  // With a netAmount of 300 and a moneyPay of 100, the difference is -200 and the supplier owes
  // the shop 200.
  const double diff = number_member(ret, "moneyPay") - number_member(ret, "netAmount");
  // The supplier refunds the return's amount: refunded beyond it, the shop owes the difference back.
  const std::int64_t type = diff > 0 ? kShopOwesContact : kContactOwesShop;
  return add_created(
      write_debt_entry(conn, document_employee(payload, ret, session), session.shopId, member_or_null(ret, "time"),
                            std::fabs(diff), type, *contact,
                            DocumentRef{member_or_null(ret, "orderId"), std::string(kReferReturnImport)}, note),
      changes);
}

Status on_change_status_import_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                               PayBookChanges& changes) {
  const Json& order = member_or_null(payload, "importOrder");
  const std::int64_t from = integer_member(payload, "oldStatus");
  const std::int64_t to = integer_member(payload, "newStatus");
  // The debt of an import begins when the goods are received; one cancelled while still ordered
  // changes nothing here.
  const bool receives = from == kImportOrdered && to == kImportReceived;
  const bool cancels = from == kImportReceived && to == kImportCancelled;
  if (!receives && !cancels) return {};
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  const std::string employee = document_employee(payload, order, session);
  const std::string code = value_to_display_text(member_or_null(order, "warehouseCode"));
  if (receives) {
    // The event carries only the payment made on receipt, so the earlier payments and the recalls
    // are added: 100 before, 200 now and 50 from recalls make 350 to compare with netAmount.
    const double paid = number_member(order, "moneyPay") + number_member(payload, "moneyPay") + recall_money(order);
    if (json_values_loosely_equal(Json(paid), member_or_null(order, "netAmount"))) return {};
    return add_created(write_import_order_pay_book(conn, employee, session.shopId, member_or_null(payload, "time"),
                                                   member_or_null(order, "orderId"), paid,
                                                   number_member(order, "netAmount"), code, *contact),
                       changes);
  }
  // Closing comes first, so the import's debt ends even where the next check rules out a refund
  // entry.
  if (auto st = close_document_pay_book_if_alive(conn, member_or_null(order, "orderId"), kReferImportOrder,
                                                 member_or_null(order, "contactId"), session.shopId, kClosedByCancel,
                                                 changes);
      !st)
    return st;
  if (!truthy_member(*contact, "active") || skips_refund(payload)) return {};
  return add_created(
      write_order_cancel_refund_pay_book(conn, employee, session.shopId, member_or_null(payload, "time"),
                                         number_member(order, "moneyPay") - recall_money(order),
                                         number_member(payload, "moneyPay"), kReferImportOrder, code, *contact),
      changes);
}

namespace {

// Closes the debt of a cancelled return or import return; gives its contact,
// or none when the return was made from a sale's recalls (nothing to do).
Result<std::optional<Json>> close_cancelled_return(DbConn& conn, const Session& session, const Json& payload,
                                                   std::string_view kind, PayBookChanges& changes) {
  const Json& ret = member_or_null(payload, "returnOrder");
  if (truthy_member(member_or_null(ret, "extraInfo"), "referId")) return std::optional<Json>();
  // The resolved contact serves twice: its contactId finds the entry to close, and the caller
  // reads `active` from it before writing a refund.
  auto contact = contact_or_lookup(conn, member_or_null(payload, "customer"), member_or_null(ret, "contactId"));
  if (!contact) return fail(contact.error());
  if (auto st = close_document_pay_book_if_alive(conn, member_or_null(ret, "orderId"), kind,
                                                 member_or_null(*contact, "contactId"), session.shopId,
                                                 kClosedByReturnCancel, changes);
      !st)
    return fail(st.error());
  return std::optional<Json>(std::move(*contact));
}

}  // namespace

// An empty contact from the helper means the return stems from recalls, so the step must stop
// there before reading it. Otherwise the return's moneyPay, which the customer had received, is
// set against the moneyPay of the event.
Status cancel_return_order_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                     PayBookChanges& changes) {
  auto contact = close_cancelled_return(conn, session, payload, kReferReturnOrder, changes);
  if (!contact) return fail(contact.error());
  if (!*contact || !truthy_member(**contact, "active") || skips_refund(payload)) return {};
  const Json& ret = member_or_null(payload, "returnOrder");
  return add_created(write_order_cancel_refund_pay_book(
                         conn, employee_or_owner(payload, "employeeId", session), session.shopId,
                         member_or_null(payload, "time"), number_member(ret, "moneyPay"),
                         number_member(payload, "moneyPay"), kReferReturnOrder, order_code_for_pay_book(ret), **contact),
                     changes);
}

// Cancelling an import return ends its debt and nothing more; the contact handed back is used just
// to detect an error.
Status cancel_return_import_pay_books(DbConn& conn, const Session& session, const Json& payload,
                                      PayBookChanges& changes) {
  auto contact = close_cancelled_return(conn, session, payload, kReferReturnImport, changes);
  if (!contact) return fail(contact.error());
  return {};
}

// Replaces the debt of an import whose total has changed. With 300 paid and a total going from 500
// to 400, the old entry is deleted and a new one is written for 300 paid of 400. It takes the
// import's changeStatusTime rather than the time of the edit.
Status rewrite_import_order_pay_book(DbConn& conn, const Session& session, const Json& payload,
                                     PayBookChanges& changes) {
  const Json& old_import = member_or_null(payload, "oldImport");
  const Json& body = member_or_null(payload, "body");
  if (json_values_loosely_equal(member_or_null(old_import, "netAmount"), member_or_null(body, "netAmount"))) return {};
  if (auto st = add_deleted(
          delete_document_pay_book(conn, member_or_null(payload, "contextData"), member_or_null(old_import, "orderId"),
                                   kReferImportOrder, member_or_null(old_import, "contactId"), session.shopId),
          changes);
      !st)
    return st;
  const double paid = number_member(old_import, "moneyPay");
  const double net = number_member(body, "netAmount");
  // Once the payments cover the new total no entry is written, so lowering it to 250 with 300 paid
  // ends with the deletion above.
  if (!(net > paid)) return {};
  auto contact = contact_or_lookup(conn, member_or_null(payload, "Contact"), member_or_null(old_import, "contactId"));
  if (!contact) return fail(contact.error());
  return add_created(write_import_order_pay_book(
                         conn, employee_or_owner(old_import, "employeeId", session), session.shopId,
                         member_or_null(old_import, "changeStatusTime"), member_or_null(old_import, "orderId"), paid,
                         net, value_to_display_text(member_or_null(old_import, "warehouseCode")), *contact),
                     changes);
}

Status update_import_order_pay_book(DbConn& conn, const Session& session, const Json& payload,
                                    PayBookChanges& changes) {
  const Json& old_import = member_or_null(payload, "oldImportOrder");
  const Json& new_import = member_or_null(payload, "newImportOrder");
  // Handles only the money paid beyond the new total: 500 paid and a new netAmount of 350 give
  // 150. It needs refundData and an unchanged contact, and leaves the import's existing debt entry
  // alone.
  const double owed = number_member(old_import, "moneyPay") - number_member(new_import, "netAmount");
  if (!(owed > 0) || !truthy_member(payload, "refundData") ||
      !json_values_loosely_equal(member_or_null(old_import, "contactId"), member_or_null(new_import, "contactId")))
    return {};
  auto contact =
      contact_or_lookup(conn, member_or_null(payload, "newCustomer"), member_or_null(new_import, "contactId"));
  if (!contact) return fail(contact.error());
  return add_created(
      write_order_update_refund_pay_book(
          conn, employee_or_owner(payload, "employeeId", session), session.shopId, Json(format_now_iso()), owed,
          number_member(member_or_null(payload, "refundData"), "moneyPay"), kReferImportOrder,
          value_to_display_text(member_or_null(old_import, "warehouseCode")), *contact),
      changes);
}

namespace {

// An event reaches a step through its row here, so a new step must be added to this table to run.
// The payload keys differ between events (`importOrder`, `oldImport`, `oldImportOrder`), so a
// function cannot simply be moved to another row.
constexpr MoneyStep kDocumentDebtSteps[] = {
    {kCreateSellOrder, kPayBookStep, on_create_sell_order_pay_books},
    {kUpdateSellOrder, kPayBookStep, on_update_sell_order_pay_books},
    {kChangeStatusSellOrder, kPayBookStep, on_change_status_sell_order_pay_books},
    {kProcessCancelRentOrder, kPayBookStep, on_cancel_rent_order_pay_books},
    {kProcessCompleteRentOrder, kPayBookStep, on_complete_rent_order_pay_books},
    {kCreateReturnOrder, kPayBookStep, on_create_return_order_pay_books},
    {kCancelReturnOrder, kPayBookStep, cancel_return_order_pay_books},
    {kCreateReturnImport, kPayBookStep, on_create_return_import_pay_books},
    {kCancelReturnImport, kPayBookStep, cancel_return_import_pay_books},
    {kChangeStatusImportOrder, kPayBookStep, on_change_status_import_order_pay_books},
    {kChangePriceImport, kPayBookStep, rewrite_import_order_pay_book},
    {kUpdateImportOrder, kPayBookStep, update_import_order_pay_book},
};

}  // namespace

// The span points at the constant table above, which lives as long as the program, so callers may
// keep it.
std::span<const MoneyStep> document_debt_steps() { return kDocumentDebtSteps; }

}  // namespace mirel
