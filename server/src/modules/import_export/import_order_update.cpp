/*
 * Handles an import order update in two stages. The first checks the request body by itself; the
 * second takes that checked body, loads the stored order, supplier, shop and products, and holds
 * the request against them. Since rewrite_import_order checks nothing, the refund rule and the
 * settling of extraInfo must be finished before it is called. The update event goes out after the
 * rewrite has succeeded.
 */
#include "modules/import_export/import_order_update.hpp"

#include <string>

#include "modules/import_export/debt_offset_guard.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/import_order_rewrite.hpp"
#include "text/number_text.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/need_recall_info.hpp"
#include "modules/import_export/order_body.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// edit_import_order reads both ids with get<std::string>, which throws on other types, so they
// have to be text by then.
constexpr FieldRule kImportUpdateRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {"contactId", FieldKind::NonEmptyText, true, false},
};
// The typeOfMoneyId key must be there, holding a text or null.
constexpr FieldRule kImportRefundRules[] = {
    kPayableMoneyPayRule,
    {"typeOfMoneyId", FieldKind::Text, true, true},
};

// refundData: missing or null, or an object with a numeric moneyPay not
// below 0 (and finite) and a typeOfMoneyId key holding a text or null.
Status check_refund_data_form(const Json& body) {
  // A missing refund passes here because the paid amount isn't known yet; check_refund_rule
  // refuses it later if the order was paid above the new total.
  const Json& refund = field_or_null(body, "refundData");
  if (refund.is_null()) return {};
  if (!refund.is_object()) return fail_validate();
  return check_fields(refund, kImportRefundRules);
}

// The money rule of a new total N below the paid amount P: the client must
// say what the supplier gives back, at most P - N, into a money type.
Status check_refund_rule(double new_total, double paid, const Json& refund) {
  // When the paid amount doesn't exceed the new total, the refund is not looked at. With 500 paid
  // and a new total of 300, up to 200 may come back: 150 passes and 250 is refused.
  if (!(paid > new_total)) return {};
  if (refund.is_null()) {
    return fail(make_invalid_data_error("Tổng tiền đơn nhập mới (" + money_text_three_places(new_total) +
                                        "đ) nhỏ hơn số đã thanh toán (" + money_text_three_places(paid) +
                                        "đ). Vui lòng nhập thông tin hoàn tiền cho nhà cung cấp."));
  }
  const double back = number_field(refund, "moneyPay");
  const double due = paid - new_total;
  if (back > due) {
    return fail(make_invalid_data_error("Số tiền hoàn từ nhà cung cấp (" + money_text_three_places(back) +
                                        "đ) vượt quá số cần hoàn (" + money_text_three_places(due) + "đ)"));
  }
  // A refund of 0 needs no money type, so a client can state that the supplier gives nothing back.
  if (back > 0 && !truthy_field(refund, "typeOfMoneyId")) {
    return fail(make_invalid_data_error("Có hoàn tiền từ nhà cung cấp nhưng chưa chọn loại tiền hoàn"));
  }
  return {};
}

// With manualRecall on, the client's needRecallInfo, else the stored one,
// else nothing; with it off, the info is built from the new lines.
Status settle_update_recall_info(DbConn& conn, const Session& session, Json& body, const Json& stored,
                                 const Json& lines, const Json& products, const Json& shop) {
  if (!shop_sale_setting(shop, "manualRecall")) {
    return build_import_need_recall_info(conn, body, lines, products, session.shopId);
  }
  if (truthy_field(field_or_null(body, "extraInfo"), "needRecallInfo")) return {};
  // The stored info has to be copied into the body, because the rewrite writes the body's
  // extraInfo as a whole and would otherwise drop it.
  const Json& kept = field_or_null(field_or_null(stored, "extraInfo"), "needRecallInfo");
  if (!is_value_truthy(kept)) return {};
  // Indexing a JSON text or number by key throws, so extraInfo is made an object first.
  if (!field_or_null(body, "extraInfo").is_object()) body["extraInfo"] = Json::object();
  body["extraInfo"]["needRecallInfo"] = kept;
  return {};
}

// extraInfo keys that only the server writes (debt clearing, recalls,
// completion with recall): an update keeps the stored values and ignores the
// client's, so a client can neither drop the debt-offset mark nor plant a
// return.
constexpr std::string_view kServerOwnedExtraKeys[] = {"moneyFromDebt", "multiRecallInfo", "returnImportId", "recalls",
                                                      "moneyFromRecall"};

// Works in two passes: the client's values are erased, then the stored ones are copied in. If the
// client sends moneyFromDebt 0 and 500 is stored, the body ends with 500; if none is stored, the
// key is gone.
void keep_server_owned_extra_info(Json& body, const Json& stored) {
  if (field_or_null(body, "extraInfo").is_object()) {
    // giveBackInfo is not among the server-owned keys, so it is removed without the stored value
    // being put back.
    body["extraInfo"].erase("giveBackInfo");
    for (std::string_view key : kServerOwnedExtraKeys) body["extraInfo"].erase(std::string(key));
  }
  const Json& stored_extra = field_or_null(stored, "extraInfo");
  for (std::string_view key : kServerOwnedExtraKeys) {
    const Json* value = member_of(stored_extra, key);
    if (!value) continue;
    if (!field_or_null(body, "extraInfo").is_object()) body["extraInfo"] = Json::object();
    body["extraInfo"][std::string(key)] = *value;
  }
}

// The stored order of the body's orderId, with the guard and status checks.
Result<Json> load_updatable_order(DbConn& conn, const Session& session, const std::string& order_id) {
  // The loaded order is the basis for the rest of the update: its lines, payments and moneyPay are
  // read from here, not from the request.
  auto stored = load_import_order_detail(conn, order_id, session.shopId, kImportLineProductColumns,
                                         std::span<const std::string_view>(kImportContactColumns));
  if (!stored) return fail(stored.error());
  // The lookup includes the shop, so another shop's order is answered as not existing.
  if (!*stored) return fail_code("NOT_EXIST_ORDER");
  // The debt guard runs just for orders partly settled by debt, and before the status test, so its
  // error wins when both would refuse.
  if (import_money_from_debt(**stored) > 0) {
    if (auto ok = check_order_debt_not_offset(conn, session.shopId, order_id); !ok) return fail(ok.error());
  }
  if (integer_field(**stored, "status") != kImportStatusOrdered) return fail_code("STATUS_INVALID_UPDATE");
  return std::move(**stored);
}

}  // namespace

// Needs no database. The first failing check decides the answer, so the order of the checks is
// also the order in which a client sees errors.
Result<Json> check_import_order_update_body(Json& raw) {
  auto body = pick_import_body_fields(
      raw, {"extraInfo", "orderId", "contactId", "discountType", "discountValue", "productAmount", "netAmount",
            "moneyDiscount", "time", "fee", "note", "noteImages", "invoiceCode", "ImportLines", "refundData"});
  if (!body) return body;
  if (auto ok = check_fields(*body, kImportUpdateRules); !ok) return fail(ok.error());
  if (auto ok = check_order_amount_fields(*body, true); !ok) return fail(ok.error());
  // The time returned here replaces the one sent, because rewrite_import_order reads body["time"]
  // as text and writes it to the rows.
  auto time = require_body_time(*body);
  if (!time) return fail(time.error());
  if (auto lines = validate_order_lines_shape(*body, "ImportLines"); !lines) return fail(lines.error());
  if (auto ok = check_refund_data_form(*body); !ok) return fail(ok.error());
  (*body)["time"] = *time;
  return body;
}

// Expects the body returned by check_import_order_update_body and works on a copy, since the steps
// below write into it.
Result<Json> edit_import_order(DbConn& conn, const Session& session, const Json& checked,
                               std::span<const EventListener> listeners) {
  Json body = checked;
  // Set from the session, so a shop or employee named by the client has no effect.
  body["shopId"] = session.shopId;
  body["employeeId"] = session.ownerId;
  auto stored = load_updatable_order(conn, session, body["orderId"].get<std::string>());
  if (!stored) return fail(stored.error());
  auto supplier = find_active_contact_of_shop(conn, body["contactId"].get<std::string>(), session.shopId);
  if (!supplier) return fail(supplier.error());
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json stored_lines = field_or_null(*stored, "ImportLines").is_array() ? (*stored)["ImportLines"] : Json::array();
  // The rewrite is given this copy of the lines, not body["ImportLines"], so changes meant for the
  // stored lines must be made here.
  Json lines = body["ImportLines"];
  if (auto ok = check_order_amounts(body, lines, *shop); !ok) return fail(ok.error());
  // Both maps are needed: a product dropped by the update is found just in the old one, an added
  // product just in the new one, and the event carries both.
  auto old_products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(stored_lines));
  if (!old_products) return fail(old_products.error());
  auto new_products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!new_products) return fail(new_products.error());
  // Stored lines must pass the product check too, even those the update drops.
  if (auto ok = require_line_products(stored_lines, *old_products); !ok) return fail(ok.error());
  if (auto ok = require_line_products(lines, *new_products); !ok) return fail(ok.error());
  mark_lines_ordered(lines);
  build_import_meta_products(body, lines, *new_products);
  if (auto ok = settle_update_recall_info(conn, session, body, *stored, lines, *new_products, *shop); !ok)
    return fail(ok.error());
  // Runs after the recall step so that the stored server-owned keys have the last word.
  // needRecallInfo is not one of them, so what that step settled stays.
  keep_server_owned_extra_info(body, *stored);
  const Json refund = field_or_null(body, "refundData");
  // The paid amount is the stored moneyPay. This must run before the rewrite, which lowers the
  // payments and replaces that row.
  if (auto ok =
          check_refund_rule(read_json_f64(body["netAmount"]), number_field(*stored, "moneyPay"), refund);
      !ok)
    return fail(ok.error());
  // The braces fill ImportOrderRewrite by position, and its members share one type, so swapped
  // arguments would still compile. The members are references to the locals above, valid during
  // this call.
  auto rewritten = rewrite_import_order(
      conn, session, {*stored, body, lines, **supplier, *shop, *old_products, *new_products, refund});
  if (!rewritten) return fail(rewritten.error());
  // Listeners get the same connection, so they work on the rewritten rows. The payload holds its
  // own copy of the order, which leaves the original free to be moved into the answer.
  emit_event_with(listeners, conn, session, kUpdateImportOrder, rewritten->payload);
  return Json{{"order", std::move(rewritten->order)}};
}

}  // namespace mirel
