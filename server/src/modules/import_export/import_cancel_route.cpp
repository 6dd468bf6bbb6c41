/*
 * Cancels an import order in three stages: a check of the body, checks against the stored order,
 * then the writes. The debt entry read during the checks is carried along and decides at the end
 * whether the money books are removed. An error after the status change is simply returned, so
 * undoing what was already written is left to the caller's transaction.
 */
#include "modules/import_export/import_cancel_route.hpp"

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_book_removal.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/import_status_change.hpp"
#include "modules/import_export/import_status_checks.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
constexpr FieldRule kImportCancelRules[] = {{"orderId", FieldKind::NonEmptyText, true, false}};
}  // namespace

Result<ImportCancelBody> check_import_cancel_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId", "time"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kImportCancelRules); !ok) return fail(ok.error());
  auto time = validate_body_time(*body);
  if (!time) return fail(time.error());
  return ImportCancelBody{text_member(*body, "orderId"), std::move(*time)};
}

namespace {

// The checks of a cancel, in their order; gives the order's debt entry.
Result<Json> check_cancel(DbConn& conn, const Session& session, const Json& order, const std::string& time) {
  if (auto ok = check_import_debt_not_offset(conn, session, order); !ok) return fail(ok.error());
  if (auto ok = check_no_return_items(order); !ok) return fail(ok.error());
  auto debt = check_no_debt_payments(conn, session, order);
  if (!debt) return fail(debt.error());
  // The first failing check decides the code: an order that is already cancelled and comes with an
  // invalid time gets the time error, not SAME_STATUS_ORDER.
  if (auto ok = check_change_time(order, time); !ok) return fail(ok.error());
  const std::int64_t status = integer_field(order, "status");
  // Tested ahead of the allowed moves so that a repeated cancel gets its own code instead of
  // NEW_STATUS_NOT_VALID.
  if (status == kImportStatusCancelled) return fail_code("SAME_STATUS_ORDER");
  // Only an import that is ordered or received can be cancelled: any other
  // row would raise the event and lose its books with nothing cancelled.
  const bool is_import = integer_field(order, "kindOfOrder") == kImportKind;
  if (!is_import || !is_allowed_import_status_move(status, kImportStatusCancelled)) {
    return fail_code("NEW_STATUS_NOT_VALID");
  }
  return debt;
}

}  // namespace

Result<Json> cancel_import_order(DbConn& conn, const Session& session, const ImportCancelBody& body,
                                 std::span<const EventListener> listeners) {
  auto order = load_order_for_status_change(conn, session, body.order_id);
  if (!order) return fail(order.error());
  // Settled once, so the time that is checked, handed to the status change and answered is the
  // same one even when the body gave none.
  const std::string time = time_text_or_now(body.time);
  auto debt = check_cancel(conn, session, *order, time);
  if (!debt) return fail(debt.error());
  auto products = load_order_products(conn, session, *order);
  if (!products) return fail(products.error());
  ImportStatusRequest request{build_context_data(session, true), kImportStatusCancelled, 0, nullptr, time};
  auto change = change_import_order_status(conn, session, *order, request, *products);
  if (!change) return fail(change.error());
  // Raised before the books are deleted, so a listener that reads them during this call still
  // finds them.
  emit_event_with(listeners, conn, session, kChangeStatusImportOrder, change->payload);
  // When the debt entry shows a paid amount, the books stay in place and the cancel still
  // succeeds.
  if (debt_pay_book_has_no_payment(*debt)) {
    if (auto ok = delete_import_order_cash_books(conn, session, body.order_id); !ok) return fail(ok.error());
    auto gone = delete_import_order_pay_books(conn, session.shopId, body.order_id);
    if (!gone) return fail(gone.error());
  }
  return Json{{"time", time}};
}

}  // namespace mirel
