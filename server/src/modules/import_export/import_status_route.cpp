/*
 * Turns an update-status request into a checked ImportStatusBody and then applies it to the stored
 * order. check_import_status_body needs no database and must run first, because
 * update_import_order_status relies on its amount and money type rules. The second step loads the
 * order, runs the read-only checks, hands the order and its products map to
 * change_import_order_status, and raises the event with the payload that call built.
 */
#include "modules/import_export/import_status_route.hpp"

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/import_status_change.hpp"
#include "modules/import_export/import_status_checks.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The status routes never take a negative amount: it would lower the
// order's moneyPay with no payment row behind it.
Status check_money_pay_field(const Json& body, std::int64_t status) {
  // For the other targets a missing or null amount passes, so an order can be cancelled without
  // naming any money.
  if (status == kImportStatusOrdered || !field_or_null(body, "moneyPay").is_null()) {
    return require_payable_money_pay(body);
  }
  return {};
}

// The money of the request against the order's amounts.
Status check_money_against_order(const Json& order, const ImportStatusBody& body) {
  // With netAmount 500 and moneyPay 200, a receipt may pay at most 300 more and a cancellation may
  // give back at most 200. Both limits are inclusive.
  if (body.money_pay <= 0) return {};
  const double paid = number_field(order, "moneyPay");
  if (body.status == kImportStatusCancelled) {
    if (body.money_pay > paid) return fail_code("MONEY_RETURN_NEED_SMALL_THAN_MONEY_PAY");
  } else if (body.money_pay > number_field(order, "netAmount") - paid) {
    return fail_code("MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT");
  }
  return {};
}

// The order checks after the money: debt history, the status move, the
// returned goods and the line products. Gives the products map.
Result<Json> check_order_for_move(DbConn& conn, const Session& session, const Json& order,
                                  const ImportStatusBody& body) {
  // Only the refusal matters here; the debt entry that the check gives is dropped.
  if (body.status == kImportStatusCancelled) {
    if (auto debt = check_no_debt_payments(conn, session, order); !debt) return fail(debt.error());
  }
  const std::int64_t current = integer_field(order, "status");
  // Tested before the other status rules, so 1 -> 1 answers SAME_STATUS_ORDER and not
  // NEW_STATUS_NOT_VALID.
  if (body.status == current) return fail_code("SAME_STATUS_ORDER");
  // 3 -> 1 stops here, before the products are read. A move back to 2 passes this line and is
  // refused at the end, so a missing product is reported ahead of it.
  if (body.status == kImportStatusCompleted && current != kImportStatusOrdered)
    return fail_code("NEW_STATUS_NOT_VALID");
  if (body.status == kImportStatusCancelled) {
    if (auto ok = check_no_return_items(order); !ok) return fail(ok.error());
  }
  auto products = load_order_products(conn, session, order);
  if (!products) return fail(products.error());
  // A cancellation goes on even when a line's product is not in the map, so the map given back may
  // lack some lines in that case.
  if (body.status != kImportStatusCancelled) {
    if (auto ok = check_all_line_products(order, *products); !ok) return fail(ok.error());
  }
  // Only imports move, and only 2 -> 1, 2 -> 3 and 1 -> 3: any other pair
  // would raise the event and answer success with nothing changed.
  const bool is_import = integer_field(order, "kindOfOrder") == kImportKind;
  if (!is_import || !is_allowed_import_status_move(current, body.status)) return fail_code("NEW_STATUS_NOT_VALID");
  return products;
}

}  // namespace

namespace {

constexpr FieldRule kImportStatusRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {"status", FieldKind::Number, true, false},
    {"typeOfMoneyId", FieldKind::Text, false, true},
};

}  // namespace

Result<ImportStatusBody> check_import_status_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId", "status", "typeOfMoneyId", "time", "moneyPay"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kImportStatusRules); !ok) return fail(ok.error());
  const Json& money_type = field_or_null(*body, "typeOfMoneyId");
  ImportStatusBody out;
  out.status = integer_field(*body, "status");
  if (auto ok = check_money_pay_field(*body, out.status); !ok) return fail(ok.error());
  auto time = validate_body_time(*body);
  if (!time) return fail(time.error());
  out.order_id = text_member(*body, "orderId");
  out.money_pay = number_field(*body, "moneyPay");
  out.type_of_money_id = money_type;
  out.time = std::move(*time);
  // Applies to money given back on a cancellation as well as to money paid on a receipt. It comes
  // after the time check, so a bad time is reported first.
  if (out.money_pay > 0 && !is_value_truthy(out.type_of_money_id)) {
    return fail_code("MISS_TYPE_OF_MONEY_ID");
  }
  return out;
}

Result<Json> update_import_order_status(DbConn& conn, const Session& session, const ImportStatusBody& body,
                                        std::span<const EventListener> listeners) {
  auto order = load_order_for_status_change(conn, session, body.order_id);
  if (!order) return fail(order.error());
  // Fixed once, so the time that is compared, passed on in the request and returned to the client
  // is the same text even when the body named none.
  const std::string time = time_text_or_now(body.time);
  if (auto ok = check_import_debt_not_offset(conn, session, *order); !ok) return fail(ok.error());
  if (auto ok = check_change_time(*order, time); !ok) return fail(ok.error());
  if (auto ok = check_money_against_order(*order, body); !ok) return fail(ok.error());
  // The last of the checks that only read. A refusal up to this point leaves the order's rows as
  // they were.
  auto products = check_order_for_move(conn, session, *order, body);
  if (!products) return fail(products.error());
  // Filled by position, so the values must follow the field order of ImportStatusRequest.
  ImportStatusRequest request{build_context_data(session, false), body.status, body.money_pay, body.type_of_money_id,
                              time};
  auto change = change_import_order_status(conn, session, *order, request, *products);
  if (!change) return fail(change.error());
  // Raised only after the change succeeded, on the same connection, so listeners read the rows as
  // already changed.
  emit_event_with(listeners, conn, session, kChangeStatusImportOrder, change->payload);
  return Json{{"time", time},
              {"mapDataClassifies", std::move(change->map_data_classifies)},
              {"orderPay", std::move(change->order_pay)}};
}

}  // namespace mirel
