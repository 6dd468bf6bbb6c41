#include "modules/import_export/import_order_edits.hpp"

#include <string>

#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {

// The route's keys kept, orderId a non-empty text and `key` present.
Result<Json> edit_body(Json& raw, std::string_view key) {
  auto body = pick_import_body_fields(raw, {"orderId", key});
  if (!body) return body;
  if (auto ok = require_nonempty_text(*body, "orderId"); !ok) return fail(ok.error());
  if (!member_of(*body, key)) return fail_validate();
  return body;
}

Result<Json> find_editable_order(DbConn& conn, const Session& session, const Json& body, std::string_view label) {
  auto order = find_import_order(conn, body["orderId"].get<std::string>(), session.shopId);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  if (auto ok = check_import_order_editable(**order, label); !ok) return fail(ok.error());
  return std::move(**order);
}

Result<Json> write_edit(DbConn& conn, const Json& body, const Json& changes) {
  if (auto ok = update_import_order(conn, body["orderId"].get<std::string>(), changes); !ok) return fail(ok.error());
  return Json::object();
}

}  // namespace

Result<Json> check_invoice_code_edit(Json& raw) {
  auto body = edit_body(raw, "invoiceCode");
  if (!body) return body;
  if (auto ok = validate_optional_text_field(*body, "invoiceCode", true); !ok) return fail(ok.error());
  return body;
}

Result<Json> check_note_edit(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId", "note", "noteImages"});
  if (!body) return body;
  if (auto ok = require_nonempty_text(*body, "orderId"); !ok) return fail(ok.error());
  if (!member_of(*body, "note")) return fail_validate();
  if (auto ok = validate_optional_text_field(*body, "note", false); !ok) return fail(ok.error());
  const Json* images = member_of(*body, "noteImages");
  if (!images || !images->is_array()) return fail_validate();
  return body;
}

Result<Json> check_label_edit(Json& raw) {
  auto body = edit_body(raw, "labelIds");
  if (!body) return body;
  const Json& labels = (*body)["labelIds"];
  if (!labels.is_array()) return fail_validate();
  for (const Json& label : labels) {
    if (!label.is_string()) return fail_validate();
  }
  return body;
}

Status check_import_order_editable(const Json& order, std::string_view label) {
  const std::int64_t status = integer_field(order, "status");
  if (status == kImportStatusCompleted || status == kImportStatusOrdered) return {};
  return fail(make_invalid_data_error("Chỉ đổi " + std::string(label) +
                                      " được khi đơn nhập ở trạng thái Đang xử lý / Hoàn thành"));
}

Result<Json> change_import_order_invoice_code(DbConn& conn, const Session& session, const Json& body) {
  auto order = find_editable_order(conn, session, body, "số hóa đơn");
  if (!order) return fail(order.error());
  const Json& contact_id = field_or_null(*order, "contactId");
  auto supplier =
      find_active_contact_of_shop(conn, contact_id.is_string() ? contact_id.get<std::string>() : "", session.shopId);
  if (!supplier) return fail(supplier.error());
  const Json found = *supplier ? **supplier : Json();
  const Json& code = body["invoiceCode"];
  return write_edit(conn, body,
                    {{"invoiceCode", code},
                     {"textSearch", normalize_search_text({search_part(field_or_null(*order, "warehouseCode")),
                                                           search_part(code), search_part(field_or_null(*order, "note")),
                                                           search_part(field_or_null(found, "phone")),
                                                           search_part(field_or_null(found, "fullName"))})}});
}

Result<Json> change_import_order_note(DbConn& conn, const Session& session, const Json& body) {
  auto detail =
      load_import_order_detail(conn, body["orderId"].get<std::string>(), session.shopId, kImportLineProductColumns,
                               std::span<const std::string_view>(kImportContactColumns));
  if (!detail) return fail(detail.error());
  if (!*detail) return fail_code("NOT_EXIST_ORDER");
  if (auto ok = check_import_order_editable(**detail, "ghi chú"); !ok) return fail(ok.error());
  const Json& contact = field_or_null(**detail, "Contact");
  const Json& note = body["note"];
  return write_edit(
      conn, body,
      {{"note", note},
       {"noteImages", body["noteImages"]},
       {"textSearch", normalize_search_text({search_part(field_or_null(**detail, "warehouseCode")), search_part(note),
                                             search_part(field_or_null(contact, "fullName")),
                                             search_part(field_or_null(contact, "phone"))})}});
}

Result<Json> change_import_order_labels(DbConn& conn, const Session& session, const Json& body) {
  auto order = find_editable_order(conn, session, body, "nhãn");
  if (!order) return fail(order.error());
  return write_edit(conn, body, {{"labelIds", body["labelIds"]}});
}

}  // namespace mirel
