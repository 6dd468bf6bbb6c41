/*
 * Turns a request body into a stored import order in two stages. check_import_order_body works on
 * the JSON alone; create_import_order then loads shop, supplier and products, completes the body
 * and hands it to insert_import_order_records, which writes payment, lines and order row under one
 * new id. The product map is loaded once and serves the checks, the lines and the event. The event
 * goes out last, when the rows are written.
 */
#include "modules/import_export/import_order_create.hpp"

#include <optional>
#include <string>

#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/line_checks.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/need_recall_info.hpp"
#include "modules/import_export/order_body.hpp"
#include "modules/import_export/order_code.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// Both ids are required and may not be null, so a money type must be sent even with moneyPay 0,
// when no payment row is written. create_import_order reads contactId as a text without testing it
// again and relies on this rule.
constexpr FieldRule kImportCreateRules[] = {
    {"contactId", FieldKind::NonEmptyText, true, false},
    kPayableMoneyPayRule,
    {"typeOfMoneyId", FieldKind::NonEmptyText, true, false},
};

}  // namespace

Result<Json> check_import_order_body(Json& raw) {
  auto body = pick_import_body_fields(
      raw, {"extraInfo", "gdtInvoiceId", "gdtMappings", "contactId", "discountType", "discountValue", "productAmount",
            "netAmount", "moneyPay", "moneyDiscount", "typeOfMoneyId", "time", "fee", "note", "noteImages",
            "invoiceCode", "ImportLines"});
  if (!body) return body;
  if (auto ok = check_fields(*body, kImportCreateRules); !ok) return fail(ok.error());
  if (auto ok = check_order_amount_fields(*body, true); !ok) return fail(ok.error());
  auto time = require_body_time(*body);
  if (!time) return fail(time.error());
  if (auto lines = validate_order_lines_shape(*body, "ImportLines"); !lines) return fail(lines.error());
  (*body)["time"] = *time;
  // The two keys are accepted from the client but go no further: later steps see a body without
  // them.
  body->erase("gdtInvoiceId");
  body->erase("gdtMappings");
  return body;
}

namespace {

// Step of the recall information: the client's own needRecallInfo is kept
// when the shop recalls by hand and sent a non-empty object; otherwise it
// is built from the products.
Status settle_create_recall_info(DbConn& conn, const Session& session, Json& body, const Json& lines,
                                 const Json& products, const Json& shop) {
  const Json& sent = field_or_null(field_or_null(body, "extraInfo"), "needRecallInfo");
  // An empty object counts as not sent: with manualRecall on, {} still goes to the builder, while
  // an object with one key leaves the body as it is.
  if (shop_sale_setting(shop, "manualRecall") && sent.is_object() && !sent.empty()) return {};
  return build_import_need_recall_info(conn, body, lines, products, session.shopId);
}

// The search text of a new order: code, invoice code, note, the supplier's
// phone, its extra phones (texts, or objects with a text phone) and name.
std::string new_order_search_text(const std::string& code, const Json& body, const Json& supplier) {
  // The parts are views, not copies, so code, body and supplier must stay unchanged until the text
  // is built.
  std::vector<std::optional<std::string_view>> parts{code, search_part(field_or_null(body, "invoiceCode")),
                                                     search_part(field_or_null(body, "note")),
                                                     search_part(field_or_null(supplier, "phone"))};
  const Json& extra = field_or_null(supplier, "extraPhones");
  if (extra.is_array()) {
    // An entry in neither form is skipped: ["0901", {"phone": "0902"}, {"phone": 7}] adds 0901 and
    // 0902 only.
    for (const Json& phone : extra) {
      if (phone.is_string())
        parts.push_back(search_part(phone));
      else if (field_or_null(phone, "phone").is_string())
        parts.push_back(search_part(field_or_null(phone, "phone")));
    }
  }
  parts.push_back(search_part(field_or_null(supplier, "fullName")));
  return normalize_search_text(parts);
}

Json new_order_object(const Session& session, const Json& body, const std::string& order_id, std::size_t line_count,
                      double quantity, double money_pay, const std::string& code, const std::string& search) {
  const std::string& time = body["time"].get_ref<const std::string&>();
  // typeOfMoneyId is stored as sent, but typeOfMoneyIds lists it only when something was paid:
  // with money type "m1", a moneyPay of 0 gives [] and 500 gives ["m1"]. trackingTime starts with
  // one entry, keyed by the status number as text ("2"), and has the same time as
  // changeStatusTime.
  Json order = {{"shopId", session.shopId},
                {"status", kImportStatusOrdered},
                {"orderId", order_id},
                {"employeeId", session.ownerId},
                {"noProduct", line_count},
                {"productAmount", field_or_null(body, "productAmount")},
                {"netAmount", field_or_null(body, "netAmount")},
                {"time", time},
                {"typeOfMoneyId", field_or_null(body, "typeOfMoneyId")},
                {"typeOfMoneyIds", money_pay > 0 ? Json::array({field_or_null(body, "typeOfMoneyId")}) : Json::array()},
                {"moneyPay", field_or_null(body, "moneyPay")},
                {"noQuantity", make_json_number(quantity)},
                {"changeStatusTime", time},
                {"trackingTime", {{std::to_string(kImportStatusOrdered), time}}}};
  // Keys absent from the body come back as null here and are dropped by the strip at the end, so
  // optional keys need no test of their own.
  for (std::string_view key : {"contactId", "note", "noteImages", "discountType", "discountValue", "moneyDiscount",
                               "fee", "productIds", "metaInfo", "extraInfo"})
    order[std::string(key)] = field_or_null(body, key);
  order["warehouseCode"] = code;
  order["invoiceCode"] = field_or_null(body, "invoiceCode");
  order["textSearch"] = search;
  return strip_null_fields(order);
}

}  // namespace

// The order id is made first because the payment and the lines refer to it before the order row
// exists. A failure part way leaves the earlier rows in the open transaction, so the caller must
// not commit on error.
Result<NewImportOrder> insert_import_order_records(DbConn& conn, const Session& session, const Json& body,
                                                   const Json& lines, const Json& supplier, const Json& products) {
  const std::string order_id = generate_uuid();
  const std::string& time = body["time"].get_ref<const std::string&>();
  const double money_pay = number_field(body, "moneyPay");
  // This total becomes noQuantity, while noProduct is the number of lines: two lines with
  // quantities 2 and 3 give noQuantity 5 and noProduct 2, even if both name the same product.
  double quantity = 0;
  for (const Json& line : lines) quantity += number_field(line, "quantity");
  if (money_pay > 0) {
    auto pay = insert_import_order_pay(conn, session.shopId, order_id, field_or_null(body, "typeOfMoneyId"), money_pay,
                                       time, kImportPayTypePaid, kImportStatusOrdered, kReferImportOrder);
    if (!pay) return fail(pay.error());
  }
  auto code = next_import_order_code(conn, session.shopId);
  if (!code) return fail(code.error());
  Json rows = Json::array();
  for (const Json& line : lines) {
    // The productId must be a text here, as get throws on any other type.
    const Json& product = field_or_null(products, field_or_null(line, "productId").get<std::string>());
    auto row =
        insert_row(conn, kImportLinesTable,
                   build_import_line_row(session, line, product, order_id, field_or_null(supplier, "contactId"), time));
    if (!row) return fail(row.error());
    rows.push_back(std::move(*row));
  }
  const std::string search = new_order_search_text(*code, body, supplier);
  auto order = insert_row(conn, kImportOrdersTable,
                          new_order_object(session, body, order_id, lines.size(), quantity, money_pay, *code, search));
  if (!order) return fail(order.error());
  (*order)["ImportLines"] = std::move(rows);
  // The lines are attached after the insert, so they are not part of the row handed to the store.
  // The payload copies the order before it is moved into the result, so event and answer both
  // carry the lines.
  Json payload = {{"importOrder", *order},
                  {"customer", supplier},
                  {"mapProducts", products},
                  {"contextData", build_context_data(session, false)}};
  return NewImportOrder{std::move(*order), std::move(payload)};
}

Result<Json> create_import_order(DbConn& conn, const Session& session, const Json& checked,
                                 std::span<const EventListener> listeners) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto supplier = find_active_contact_of_shop(conn, checked["contactId"].get<std::string>(), session.shopId);
  if (!supplier) return fail(supplier.error());
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  Json body = checked;
  body["shopId"] = session.shopId;
  body["employeeId"] = session.ownerId;
  body["status"] = kImportStatusOrdered;
  // This is a copy: the marks set next do not reach body["ImportLines"], so the later steps must
  // be given `lines`.
  Json lines = body["ImportLines"];
  mark_lines_ordered(lines);
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  // Runs before the other product steps, which look up each line's product in this map.
  if (auto ok = require_line_products(lines, *products); !ok) return fail(ok.error());
  if (auto ok = check_lines_inventory_enabled(lines, *products, shop_sale_setting(*shop, "allowImportAll")); !ok)
    return fail(ok.error());
  if (auto ok = check_order_amounts(body, lines, *shop); !ok) return fail(ok.error());
  build_import_meta_products(body, lines, *products);
  // A new order may not carry these two keys from the client. The test for an object is needed
  // because erasing a key from a null value throws.
  if (field_or_null(body, "extraInfo").is_object()) {
    body["extraInfo"].erase("giveBackInfo");
    body["extraInfo"].erase("returnImportId");
  }
  if (auto ok = settle_create_recall_info(conn, session, body, lines, *products, *shop); !ok) return fail(ok.error());
  body["metaInfo"] = stamp_status_actor_in_import_export(body, kImportStatusOrdered, session.ownerId);
  auto created = insert_import_order_records(conn, session, body, lines, **supplier, *products);
  if (!created) return fail(created.error());
  // Listeners run inside the caller's transaction, before its commit, and get the payload's own
  // copy of the order.
  emit_event_with(listeners, conn, session, kCreateImportOrder, created->payload);
  return Json{{"order", std::move(created->order)}};
}

}  // namespace mirel
