/*
 * Creates, corrects and deletes single CashBooks rows for the session's shop. A request takes two
 * steps: a check_ function reduces the raw body to the fields of a rule table, then the matching
 * _entry function makes its refusals, writes the row, moves the money source and emits an event,
 * in that order. A refused request therefore leaves both row and source alone. The _entry
 * functions read required keys without testing for them, so they need the output of their check_
 * function.
 */
#include "modules/money/cashbook_entry.hpp"

#include <array>

#include "http/field_rules.hpp"
#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/cashbook.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook_entries.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
constexpr double kCashTypes[] = {1, 2};
constexpr FieldRule kCashCreateRules[] = {
    {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},
    {"amount", K::Number, true, false},
    {"typeOfMoneyId", K::NonEmptyText, true, false},
    {"classifyId", K::Text, true, true},
    {"time", K::NotFutureTime, true, false},
    {.name = "type", .kind = K::NumberOneOf, .required = true, .allowed = kCashTypes},
    {"orderId", K::NonEmptyText, false, false},
    {"contactId", K::Text, false, true},
    {"employeeId", K::NonEmptyText, false, false},
    {"validTax", K::BoolLike, false, false},
};
constexpr FieldRule kCashUpdateRules[] = {
    {"cashBookId", K::NonEmptyText, true, false},     {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},        {"amount", K::Number, false, false},
    {"time", K::NotFutureTime, false, false},         {"classifyId", K::Text, false, true},
    {"typeOfMoneyId", K::NonEmptyText, false, false}, {"contactId", K::Text, false, true},
    {"employeeId", K::NonEmptyText, false, false},    {"validTax", K::BoolLike, false, false},
};
constexpr FieldRule kCashIdRules[] = {{"cashBookId", K::NonEmptyText, true, false}};

constexpr const char* kNoSourceToChange =
    "Phiếu thiếu nguồn tiền. Vui lòng đối soát trước khi thay đổi số tiền hoặc nguồn tiền.";
constexpr const char* kNoSourceToDelete = "Phiếu thiếu nguồn tiền. Vui lòng đối soát trước khi xóa.";
constexpr const char* kSaleWithRetainedChange =
    "Phiếu thu thuộc đơn có xử lý tiền thừa không được xóa riêng. Vui lòng hủy đơn để hoàn tác toàn bộ khoản thu và "
    "công nợ.";

// Overlays top-level keys only, and a key that is present wins even when its value is null:
// {amount: 100, note: "a"} with {note: null} gives amount 100 and note null.
Json with_body(const Json& old, const Json& body) {
  Json out = old;
  for (const auto& [key, value] : body.items()) out[key] = value;
  return out;
}

// The shop is part of the filter, so the id of another shop's entry gives NOT_EXIST_CASHBOOK just
// as an unknown id does. Update and delete rely on this, since their own writes filter by
// cashBookId alone.
Result<Json> load_cash_book(DbConn& conn, const Session& session, const Json& id) {
  auto row = select_first_row(conn, "CashBooks",
                              {StoreFilter::Eq("cashBookId", id), StoreFilter::Eq("shopId", Json(session.shopId))});
  if (!row) return fail(row.error());
  if (!*row) return fail_code("NOT_EXIST_CASHBOOK");
  return std::move(**row);
}

Status check_new_contact(DbConn& conn, const Session& session, const Json& contact_id) {
  auto contact = find_active_contact(conn, contact_id, session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  return {};
}

// The update's refusals after the entry was read, in their order; sets the
// owner as employee when the body names one.
Status check_update(DbConn& conn, const Session& session, const Json& old, Json& body) {
  // Compares the merged row instead of the body, so an omitted amount or source equals the old one
  // and counts as no change. When either differs, the old and the new row must both name a source,
  // because money then has to move on them.
  Json merged = with_body(old, body);
  if (!json_values_loosely_equal(field_or_null(merged, "amount"), field_or_null(old, "amount")) ||
      !json_values_loosely_equal(field_or_null(merged, "typeOfMoneyId"), field_or_null(old, "typeOfMoneyId")))
    if (!truthy_field(old, "typeOfMoneyId") || !truthy_field(merged, "typeOfMoneyId"))
      return fail(make_invalid_data_error(kNoSourceToChange));
  // Done before the comparison below, so the stored employee is compared with the owner's id and
  // not with the id that was sent.
  if (truthy_field(body, "employeeId")) body["employeeId"] = session.ownerId;
  if (body.contains("amount") && number_field(body, "amount") <= 0) return fail_code("INVALID_AMOUNT");
  bool protected_change = truthy_field(body, "employeeId") &&
                          !json_values_loosely_equal(body["employeeId"], field_or_null(old, "employeeId"));
  for (const char* key : {"classifyId", "typeOfMoneyId", "amount"})
    protected_change =
        protected_change || !json_values_loosely_equal(field_or_null(body, key), field_or_null(old, key));
  // The flag counts only for an entry that came from a document; one without referFromId may
  // change category, source, amount and employee.
  if (protected_change && truthy_field(old, "referFromId")) return fail_code("CAN_NOT_EDIT_CASHBOOK_HAS_ORDER");
  // A contact sent again unchanged is not looked up, so an entry whose contact is no longer active
  // can still be corrected.
  if (truthy_field(body, "contactId") &&
      !json_values_loosely_equal(body["contactId"], field_or_null(old, "contactId")))
    return check_new_contact(conn, session, body["contactId"]);
  return {};
}

}  // namespace

Result<Json> check_create_cash_book_body(const Json& raw) {
  auto body = pick_checked_fields(raw, kCashCreateRules);
  if (!body) return body;
  if (number_field(*body, "amount") <= 0) return fail_code("INVALID_AMOUNT");
  if ((*body)["classifyId"] == Json("")) return fail_message("ERROR", "Dữ liệu không hợp lệ");
  return body;
}

Result<Json> check_update_cash_book_body(const Json& body) { return pick_checked_fields(body, kCashUpdateRules); }

Result<Json> check_cash_book_id_body(const Json& body) { return pick_checked_fields(body, kCashIdRules); }

Result<Json> create_cash_book_entry(DbConn& conn, const Session& session, const Json& body,
                                    std::span<const EventListener> listeners) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  Json label = find_classify_label(*shop, field_or_null(body, "classifyId"));
  if (truthy_field(body, "contactId"))
    if (auto st = check_new_contact(conn, session, body["contactId"]); !st) return fail(st.error());
  Json entry = body;
  // list_cash_book_entries searches this column, so label, amount and note become findable here. A
  // later change of one of them has to rebuild it, as update_cash_book_entry does.
  entry["textSearch"] = search_text_of_values({label, body["amount"], field_or_null(body, "note")});
  // The source moves only once the insert has succeeded. From here on the stored row is used
  // instead of the body, because it carries the cashBookId, which is not among the create rules.
  auto stored = insert_cash_book_row(conn, std::move(entry), session.shopId, session.ownerId);
  if (!stored) return fail(stored.error());
  apply_cash_book_create_to_sources(conn, *stored, session.shopId, session.ownerId, kCreateCashBook);
  Json payload = Json::object();
  payload["cashBook"] = *stored;
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kCreateCashBook, payload);
  return Json{{"cashBookId", field_or_null(*stored, "cashBookId")}};
}

Result<Json> update_cash_book_entry(DbConn& conn, const Session& session, const Json& checked,
                                    std::span<const EventListener> listeners) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json id = checked["cashBookId"];
  auto old = load_cash_book(conn, session, id);
  if (!old) return fail(old.error());
  Json body = checked;
  if (auto st = check_update(conn, session, *old, body); !st) return fail(st.error());
  // Values the body leaves out are taken from the stored entry, so a body with only a new note
  // still yields a search text with label and amount.
  Json label = find_classify_label(*shop, truthy_member_or(body, *old, "classifyId"));
  body["textSearch"] = search_text_of_values(
      {label, truthy_member_or(body, *old, "amount"), truthy_member_or(body, *old, "note")});
  // The contains test matters: reading body["time"] on a mutable object would add the key with
  // null, and the update would then write it.
  if (body.contains("time")) body["time"] = normalize_time_or_keep(body["time"]);
  auto updated = update_rows(conn, "CashBooks", body, {StoreFilter::Eq("cashBookId", id)});
  if (!updated) return fail(updated.error());
  // Built in memory from the old row and the written fields; both versions are needed to move the
  // source by the difference. A receipt raised from 100 to 130 on one source adds 30 to it.
  Json renewed = with_body(*old, body);
  std::string employee = truthy_field(body, "employeeId") ? text_member(body, "employeeId") : session.ownerId;
  apply_cash_book_update_to_sources(conn, *old, renewed, session.shopId, employee, kUpdateCashBook);
  Json payload = Json::object();
  payload["oldCashBook"] = std::move(*old);
  payload["newCashBook"] = std::move(renewed);
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kUpdateCashBook, payload);
  return Json::object();
}

Result<Json> delete_cash_book_entry(DbConn& conn, const Session& session, const Json& body,
                                    std::span<const EventListener> listeners) {
  // The row is read before it is deleted, since its amount and source are needed afterwards to
  // take the money back and to fill the event.
  auto entry = load_cash_book(conn, session, body["cashBookId"]);
  if (!entry) return fail(entry.error());
  if (field_or_null(*entry, "referFromName") == Json(kReferSellOrder) && truthy_field(*entry, "referFromId")) {
    auto sale = select_first_row(
        conn, "SellOrders",
        {StoreFilter::Eq("shopId", Json(session.shopId)), StoreFilter::Eq("orderId", (*entry)["referFromId"])});
    if (!sale) return fail(sale.error());
    // A sale that is not found does not block the deletion; only one whose extraInfo carries a
    // truthy retainedChange does.
    if (*sale && truthy_field(field_or_null(**sale, "extraInfo"), "retainedChange"))
      return fail(make_invalid_data_error(kSaleWithRetainedChange));
  }
  // Refused before the delete, because without a source there is no balance to take the amount
  // from.
  if (!truthy_field(*entry, "typeOfMoneyId")) return fail(make_invalid_data_error(kNoSourceToDelete));
  auto removed = delete_rows(conn, "CashBooks", {StoreFilter::Eq("cashBookId", body["cashBookId"])});
  if (!removed) return fail(removed.error());
  apply_cash_book_delete_to_sources(conn, *entry, session.shopId, session.ownerId, kDeleteCashBook);
  Json payload = Json::object();
  payload["cashBook"] = std::move(*entry);
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kDeleteCashBook, payload);
  return Json::object();
}

}  // namespace mirel
