/*
 * Checks the body of a completion with recall, then carries the operation out in the caller's
 * transaction. The order, its products and the recalled goods are checked before the return is
 * written. The import is received next, with the return's id in its extraInfo, and the return is
 * then linked back to the import. Events go out last, once both documents hold their final
 * content. A failing step returns its error at once, so the caller must roll back what earlier
 * steps wrote.
 */
#include "modules/import_export/import_recall_route.hpp"

#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/import_status_change.hpp"
#include "modules/import_export/import_status_checks.hpp"
#include "modules/import_export/import_recall_steps.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/import_export/return_import.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

// Skips entries that are not objects and gives 0 for an empty list. For example, 3 x 200 and 1 x
// 50 give 650, which serves both as the return's total and as money paid on the import.
double sum_recall_values(const Json& recalls) {
  double sum = 0;
  for (const Json& recall : recalls) {
    if (recall.is_object()) sum += number_field(recall, "itemQuantity") * number_field(recall, "price");
  }
  return sum;
}

namespace {

constexpr FieldRule kImportRecallRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {"typeOfMoneyId", FieldKind::Text, false, true},
    kPayableMoneyPayRule,
    {"recalls", FieldKind::List, true, false},
};
// productId has no rule here; an id that finds no active product is refused later, by
// collect_recalled_goods.
constexpr FieldRule kRecallItemRules[] = {
    {"itemQuantity", FieldKind::Number, false, true},
    {"price", FieldKind::Number, false, true},
};

}  // namespace

Result<ImportRecallBody> check_import_recall_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId", "typeOfMoneyId", "moneyPay", "time", "recalls"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kImportRecallRules); !ok) return fail(ok.error());
  const Json& money_type = field_or_null(*body, "typeOfMoneyId");
  auto time = validate_body_time(*body);
  if (!time) return fail(time.error());
  const Json& recalls = field_or_null(*body, "recalls");
  for (const Json& recall : recalls) {
    if (!recall.is_object()) return fail_validate();
    if (auto ok = check_fields(recall, kRecallItemRules); !ok) return fail(ok.error());
    const Json* quantity = member_of(recall, "itemQuantity");
    // Written as a negated > so that 0, negatives and NaN are all refused. An object without
    // itemQuantity skips this test.
    if (quantity != nullptr && !(read_json_f64(*quantity) > 0)) return fail_validate();
  }
  ImportRecallBody out{text_member(*body, "orderId"), number_field(*body, "moneyPay"), money_type, std::move(*time),
                       recalls};
  // A zero moneyPay needs no money type, since receive_import_order then inserts no pay row.
  if (out.money_pay > 0 && !is_value_truthy(out.type_of_money_id)) {
    return fail_code("MISS_TYPE_OF_MONEY_ID");
  }
  return out;
}

namespace {

// The order checks before the goods: debt guard, time, recalls present,
// money against what is still owed, the order ordered.
Status check_order_for_recall(DbConn& conn, const Session& session, const Json& order, const ImportRecallBody& body,
                              const std::string& time, double recall_value) {
  if (auto ok = check_import_debt_not_offset(conn, session, order); !ok) return ok;
  if (auto ok = check_change_time(order, time); !ok) return ok;
  if (body.recalls.empty()) return fail(make_invalid_data_error("Cần chọn ít nhất 1 sản phẩm để thu hồi"));
  // The recalled goods count as payment, so they reduce what may still be paid. With netAmount
  // 1000, 300 already paid and goods worth 200, a moneyPay of 500 passes and 501 is refused.
  if (body.money_pay > 0 &&
      body.money_pay > number_field(order, "netAmount") - number_field(order, "moneyPay") - recall_value) {
    return fail_code("MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT");
  }
  // Only an ordered import is received here (a return row is refused too).
  if (integer_field(order, "status") != kImportStatusOrdered ||
      integer_field(order, "kindOfOrder") != kImportKind) {
    return fail_code("NEW_STATUS_NOT_VALID");
  }
  return {};
}

}  // namespace

Result<Json> complete_import_order_with_recall(DbConn& conn, const Session& session, const ImportRecallBody& body,
                                               std::span<const EventListener> listeners) {
  auto order = load_order_for_status_change(conn, session, body.order_id);
  if (!order) return fail(order.error());
  const std::string time = time_text_or_now(body.time);
  const double recall_value = sum_recall_values(body.recalls);
  if (auto ok = check_order_for_recall(conn, session, *order, body, time, recall_value); !ok) return fail(ok.error());
  auto products = load_order_products(conn, session, *order);
  if (!products) return fail(products.error());
  if (auto ok = check_all_line_products(*order, *products); !ok) return fail(ok.error());
  auto recalled = collect_recalled_goods(conn, body.recalls, *products);
  if (!recalled) return fail(recalled.error());
  auto supplier = find_active_contact_of_shop(conn, text_member(*order, "contactId"), session.shopId);
  if (!supplier) return fail(supplier.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json supplier_row = *supplier ? **supplier : Json(nullptr);
  // Sets the return id that the lines, the header and the import's extraInfo share.
  RecallReturnDraft draft = build_recall_return(session, *order, body, *recalled, time, recall_value);
  // Header and lines are moved out here, but return_id stays in the draft and is still read below.
  auto ret = create_return_import_record(conn, session, std::move(draft.header), std::move(draft.lines), supplier_row,
                                         *shop, recalled->products, recalled->class_stock, 0);
  if (!ret) return fail(ret.error());
  ImportStatusRequest request{build_context_data(session, false), kImportStatusCompleted, body.money_pay,
                              body.type_of_money_id, time};
  // Holds references to body, draft and supplier_row, so these must outlive the receiving call.
  RecallReceipt receipt{body.recalls, recall_value, draft.return_id, supplier_row};
  auto change = receive_import_order_with_recall(conn, session, *order, request, *products, *shop, receipt);
  if (!change) return fail(change.error());
  auto ext = mark_return_of_import(conn, ret->stored, text_member(*order, "orderId"));
  if (!ext) return fail(ext.error());
  // The payload was built before the link existed; without this step listeners would get the
  // return without the referId and referName just stored.
  ret->payload["returnImport"]["extraInfo"] = std::move(*ext);
  emit_event_with(listeners, conn, session, kCreateReturnImport, ret->payload);
  emit_event_with(listeners, conn, session, kChangeStatusImportOrder, change->payload);
  return Json{{"time", time},
              {"mapDataClassifies", std::move(change->map_data_classifies)},
              {"orderPay", std::move(change->order_pay)}};
}

}  // namespace mirel
