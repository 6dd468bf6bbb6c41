/*
 * Runs the three edits along one path: the body is checked against the route's rule table, the
 * order is loaded for the session's shop, its status is tested, and one update writes the changes.
 * The invoice code and label edits load the bare row through find_editable_order; the note edit
 * loads the full detail, as it also needs the supplier. The search text is stored, not computed on
 * reading, so an edit of a searched field must rebuild it in the same update.
 */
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

// The keys of each edit route, all required; any other key is dropped.
constexpr FieldRule kInvoiceCodeEditRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {.name = "invoiceCode", .kind = FieldKind::Text, .required = true, .nullable = true, .max_chars = 50},
};
// The note may be null but noteImages may not: a client that changes only the note must still send
// the list.
constexpr FieldRule kNoteEditRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {"note", FieldKind::Text, true, true},
    {"noteImages", FieldKind::List, true, false},
};
constexpr FieldRule kLabelEditRules[] = {
    {"orderId", FieldKind::NonEmptyText, true, false},
    {"labelIds", FieldKind::TextList, true, false},
};

// The body cut down to the route's keys and checked against them.
Result<Json> edit_body(Json& raw, std::span<const FieldRule> rules) {
  // The check works on the caller's body itself, which is then moved out, so the caller must go on
  // with the result and not with `raw`.
  if (auto ok = trim_and_check_fields(raw, rules); !ok) return fail(ok.error());
  return std::move(raw);
}

// Existence is tested before status, so another shop's order is answered as not existing, whatever
// its status. The label only fills the error text.
Result<Json> find_editable_order(DbConn& conn, const Session& session, const Json& body, std::string_view label) {
  auto order = find_import_order(conn, body["orderId"].get<std::string>(), session.shopId);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  if (auto ok = check_import_order_editable(**order, label); !ok) return fail(ok.error());
  return std::move(**order);
}

Result<Json> write_edit(DbConn& conn, const Json& body, const Json& changes) {
  // The update is given the orderId without a shop, so the order must have been found for the
  // session's shop before this is called.
  if (auto ok = update_import_order(conn, body["orderId"].get<std::string>(), changes); !ok) return fail(ok.error());
  return Json::object();
}

}  // namespace

Result<Json> check_invoice_code_edit(Json& raw) { return edit_body(raw, kInvoiceCodeEditRules); }

Result<Json> check_note_edit(Json& raw) { return edit_body(raw, kNoteEditRules); }

Result<Json> check_label_edit(Json& raw) { return edit_body(raw, kLabelEditRules); }

// Separate from find_editable_order because the note edit applies it to a loaded detail.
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
  // With no active supplier this stays null; phone and name then read as null and the edit still
  // goes through.
  const Json found = *supplier ? **supplier : Json();
  const Json& code = body["invoiceCode"];
  // The body has only the new code, so the warehouse code and the note come from the stored row;
  // without them the order could no longer be found by either.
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
  // Contact is null when the order has no supplier row; name and phone are then read as null and
  // the note is still saved.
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
  // Labels are not part of the search text, so it is left alone; the order was loaded only for the
  // existence and status tests.
  return write_edit(conn, body, {{"labelIds", body["labelIds"]}});
}

}  // namespace mirel
