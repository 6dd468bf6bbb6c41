/*
 * Records, changes and removes debts entered by hand. The check functions reduce a raw body to its
 * ruled fields; the operations then load what they need, write the PayBooks row, raise the event
 * and hand an entry to process_debt_amount, in that order. Update and delete share
 * load_changeable_debt, and the entry it returns, as it stood before the write, feeds the later
 * checks, the event and the recompute. An error after the write is returned with the row already
 * changed, so these functions must run inside a transaction.
 */
#include "modules/money/paybook_debt_entry.hpp"

#include <array>

#include "http/field_rules.hpp"
#include "modules/money/book_shop.hpp"
#include "modules/money/order_books.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/money.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook.hpp"
#include "modules/money/paybook_entries.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
// Payments and offsets have types of their own and list the debts they touch in payForIds, so they
// cannot be created through this body.
constexpr double kDebtTypes[] = {2, 1};

// The amount rule lets 0 through; check_create_pay_book_body refuses it afterwards with its own
// code.
constexpr FieldRule kDebtCreateRules[] = {
    {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},
    {"amount", K::NonNegativeNumber, true, false},
    {"contactId", K::NonEmptyText, true, false},
    {"time", K::NotFutureTime, true, false},
    {.name = "type", .kind = K::NumberOneOf, .required = true, .allowed = kDebtTypes},
    {"typeOfMoneyId", K::NonEmptyText, true, false},
    {"writeCashBook", K::BoolLike, false, false},
};
// update_pay_book_entry copies the checked body straight into the column changes, so a rule added
// here makes a column writable. contactId and type have no rule because a debt keeps its contact
// and its side; the event takes the contact from the loaded entry.
constexpr FieldRule kDebtUpdateRules[] = {
    {"payBookId", K::NonEmptyText, true, false},      {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},        {"amount", K::NonNegativeNumber, false, false},
    {"typeOfMoneyId", K::NonEmptyText, false, false}, {"time", K::NotFutureTime, false, false},
};
constexpr FieldRule kDebtIdRules[] = {{"payBookId", K::NonEmptyText, true, false}};

constexpr const char* kOffsetByDocument =
    "Khoản nợ đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng. Hãy hủy chứng từ liên quan trước khi sửa hoặc "
    "xóa khoản nợ.";

// Absent gives true; false or the text "false" gives false.
bool take_write_cash_book(Json& body) {
  // The flag is an option for the event's listeners and no part of the entry, so it is taken out
  // before the entry is written. The pointer leads into body, which is why the value is read
  // before the erase.
  const Json* flag = member_of(body, "writeCashBook");
  bool write = !flag || !(*flag == Json(false) || *flag == Json("false"));
  if (flag) body.erase("writeCashBook");
  return write;
}

// The entry the update leaves, placed at the earlier of its two times so the
// recomputation starts before both positions.
Json recompute_anchor(const Json& entry, const Json& changes, const Json& body) {
  // A debt moved from 10:00 to 12:00 is anchored at 10:00, and one moved from 10:00 to 08:00 at
  // 08:00. When the old time cannot be read, the entry's own time is kept. Without a new time the
  // anchor has the entry's time anyway.
  Json anchor = clone_object_or_empty(&entry);
  for (const auto& [key, value] : changes.items()) anchor[key] = value;
  if (truthy_field(body, "time")) {
    auto old_ms = time_value_to_millis(field_or_null(entry, "time"));
    auto new_ms = time_value_to_millis(field_or_null(body, "time"));
    if (!old_ms || (new_ms && *new_ms > *old_ms)) anchor["time"] = field_or_null(entry, "time");
  }
  return anchor;
}

// The amount and time of an entry from a document or with payments stay.
Status check_amount_time_change(const Json& entry) {
  // Needs an entry from load_changeable_debt, since historyPay is filled in on loading. The order
  // decides the code: an entry with both a referFromId and payments gets the order refusal.
  if (truthy_field(entry, "referFromId")) return fail_code("CAN_NOT_UPDATE_AMOUNT_PAYBOOK_ORDER");
  if (has_array_items(member_of(entry, "historyPay"))) return fail_code("CAN_NOT_UPDATE_TIME_AMOUNT_OF_PAYBOOK_HAS_HISTORY");
  if (truthy_field(entry, "warehouseId")) return fail_code("CAN_NOT_UPDATE_AMOUNT_PAYBOOK_ORDER");
  return {};
}

// The loaded entry that is no payment and no document's offset.
Result<Json> load_changeable_debt(DbConn& conn, const Session& session, const Json& body) {
  // The session's shop is part of the lookup, so an id of another shop ends as NOT_EXIST_DEBT. A
  // payment gets the same code, but only after the editability and offset checks have passed.
  auto entry = find_editable_pay_book(conn, text_member(body, "payBookId"), session.shopId);
  if (!entry) return fail(entry.error());
  if (auto st = ensure_debt_not_offset_by_document(conn, session.shopId, field_or_null(*entry, "payBookId")); !st)
    return fail(st.error());
  if (is_pay_book_payment(*entry)) return fail_code("NOT_EXIST_DEBT");
  return entry;
}

}  // namespace

Result<Json> check_create_pay_book_body(const Json& body) {
  auto checked = pick_checked_fields(body, kDebtCreateRules);
  if (!checked) return checked;
  auto amount = read_rule_number((*checked)["amount"]);
  if (!amount || *amount <= 0) return fail_code("AMOUNT_INVALID");
  return checked;
}

// An amount of 0 is not refused here but in update_pay_book_entry, once the entry is loaded, so a
// missing debt is reported before a bad amount.
Result<Json> check_update_pay_book_body(const Json& body) { return pick_checked_fields(body, kDebtUpdateRules); }

Result<Json> check_pay_book_id_body(const Json& body) { return pick_checked_fields(body, kDebtIdRules); }

Result<Json> create_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners) {
  // The lookups come before the write, so a missing shop or contact is refused with nothing
  // stored. The contact lookup has two failures: a store error is passed on, an empty result
  // becomes NOT_EXIST_MEMBER.
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto contact = find_active_contact(conn, field_or_null(body, "contactId"), session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_MEMBER");
  Json entry = body;
  // Nothing is paid yet, so the whole amount is open: a debt of 500 starts with remain 500.
  entry["remain"] = entry["amount"];
  bool write_cash_book = take_write_cash_book(entry);
  auto stored = write_pay_book(conn, std::move(entry), **contact, session.shopId, session.ownerId);
  if (!stored) return fail(stored.error());

  Json payload = Json::object();
  payload["payBook"] = *stored;
  payload["shop"] = std::move(*shop);
  payload["customer"] = **contact;
  payload["employeeId"] = session.ownerId;
  payload["contextData"] = context_data_of(session);
  payload["writeCashBook"] = write_cash_book;
  emit_event_with(listeners, conn, session, kCreatePayBook, payload);
  process_debt_amount(conn, *stored);

  // Read after the recompute, so the reply can show the contact's debt with the new entry counted;
  // the copy in the event is the earlier one.
  auto customer = contact_row_or_null(conn, field_or_null(body, "contactId"), session.shopId, true);
  if (!customer) return fail(customer.error());
  Json reply = Json::object();
  reply["payBook"] = std::move(*stored);
  reply["customer"] = std::move(*customer);
  return reply;
}

Result<Json> update_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners) {
  auto entry = load_changeable_debt(conn, session, body);
  if (!entry) return fail(entry.error());
  // An amount left out passes, while 0 must be caught here because the truthiness tests below
  // would treat it as not sent.
  if (body.contains("amount") && number_field(body, "amount") <= 0) return fail_code("AMOUNT_INVALID");
  // Sending the amount or time counts as a change even when the value is the same, so a client
  // that edits just the note of a paid debt must leave both out.
  if (truthy_field(body, "amount") || truthy_field(body, "time"))
    if (auto st = check_amount_time_change(*entry); !st) return fail(st.error());

  Json changes = body;
  const Json& note = field_or_null(body, "note");
  const Json& amount = field_or_null(body, "amount");
  // The search text holds both note and amount, so it is rebuilt when either differs, with the
  // entry's value standing in for one not sent. A body with just amount 800 gives name, phone, the
  // old note and 800.
  if (!json_values_loosely_equal(field_or_null(*entry, "note"), note) ||
      !json_values_loosely_equal(field_or_null(*entry, "amount"), amount)) {
    changes["textSearch"] =
        search_text_of_values({field_or_null(*entry, "contactName"), field_or_null(*entry, "contactPhone"),
                               is_value_truthy(note) ? note : field_or_null(*entry, "note"),
                               is_value_truthy(amount) ? amount : field_or_null(*entry, "amount")});
  }
  // Resetting remain to the full amount is right only because check_amount_time_change has refused
  // debts with payments; with 200 already paid on 500, it would reopen that 200.
  if (is_value_truthy(amount)) changes["remain"] = amount;
  if (changes.contains("time")) changes["time"] = normalize_time_or_keep(changes["time"]);
  // The filter names just the id, which load_changeable_debt has already tied to the session's
  // shop.
  auto updated = update_rows(conn, "PayBooks", changes, {StoreFilter::Eq("payBookId", body["payBookId"])});
  if (!updated) return fail(updated.error());
  auto customer = contact_row_or_null(conn, field_or_null(*entry, "contactId"), session.shopId, false);
  if (!customer) return fail(customer.error());

  // Added after the row is written, so these two reach the listeners without being part of the
  // column changes.
  changes["contactId"] = field_or_null(*entry, "contactId");
  changes["shopId"] = field_or_null(*entry, "shopId");
  Json payload = Json::object();
  payload["body"] = changes;
  payload["payBook"] = *entry;
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kUpdatePayBook, payload);
  process_debt_amount(conn, recompute_anchor(*entry, changes, body));
  return Json{{"customer", std::move(*customer)}};
}

Result<Json> delete_pay_book_entry(DbConn& conn, const Session& session, const Json& body,
                                   std::span<const EventListener> listeners) {
  auto entry = load_changeable_debt(conn, session, body);
  if (!entry) return fail(entry.error());
  // Loading does not filter on aliveStatus, so a closed entry gets this far and is refused here.
  if (!truthy_field(*entry, "aliveStatus")) return fail_code("NO_ACTION_PAYBOOK_DIE");
  // A payment keeps the ids of its debts in payForIds, and deleting a paid debt would leave it
  // naming a row that is gone. This is also why listPayInfo is empty in the event.
  if (has_array_items(member_of(*entry, "historyPay"))) return fail_code("CAN_NOT_DELETE_PAYBOOK_HAS_HISTORY");
  auto removed = delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", body["payBookId"])});
  if (!removed) return fail(removed.error());

  Json payload = Json::object();
  payload["payBook"] = *entry;
  payload["listPayInfo"] = Json::array();
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kDeletePayBook, payload);
  // Read before the recompute below, so the reply carries the totals from before the deletion.
  auto customer = contact_row_or_null(conn, field_or_null(*entry, "contactId"), session.shopId, false);
  if (!customer) return fail(customer.error());
  // The row no longer exists, so the entry as loaded gives the recompute its contact and time.
  process_debt_amount(conn, *entry);
  return Json{{"customer", std::move(*customer)}};
}

Status ensure_debt_not_offset_by_document(DbConn& conn, std::string_view shop_id, const Json& pay_book_id) {
  // The filter on orderId makes the difference: an offset written without one does not match, and
  // its debts pass this check.
  auto offset =
      select_first_row(conn, "PayBooks",
                       {StoreFilter::Eq("shopId", Json(shop_id)),
                        StoreFilter::In("type", {kSellerOffset, kBuyerOffset}), StoreFilter::Eq("aliveStatus", kAlive),
                        StoreFilter::IsNotNull("orderId"), StoreFilter::HasAll("payForIds", {pay_book_id})});
  if (!offset) return fail(offset.error());
  if (*offset) return fail(make_invalid_data_error(kOffsetByDocument));
  return {};
}

}  // namespace mirel
