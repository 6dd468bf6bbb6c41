/*
 * Carries pay-book events over to CashBooks. The table at the end ties four events to their steps,
 * and each step takes the shop, the employee and the affected entries from the payload or from the
 * removals collected in PayBookChanges. The functions here that change a cash entry themselves
 * read it first, write or delete it next, and then hand the row as read to the apply_cash_book
 * calls that move the money sources. Deletions for a removed debt all run through
 * delete_pay_book_cash_books, whichever event caused them.
 */
#include "modules/money/paybook_cash.hpp"

#include <string>

#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_cash.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::string entry_shop(const Json& payload) {
  return text_member(field_or_null(payload, "payBook"), "shopId");
}

std::string context_employee(const Json& payload, const Session& session) {
  return text_member_or(field_or_null(payload, "contextData"), "employeeId", session.ownerId);
}

// The search text of the edited cash entry, when the payment has one.
Result<std::optional<std::string>> edited_search_text(DbConn& conn, const std::string& shop, const Json& payment,
                                                      const Json& changes, bool amount_given, bool note_given) {
  auto rows = find_document_cash_books(conn, shop, field_or_null(payment, "payBookId"), kReferPayBook);
  if (!rows) return fail(rows.error());
  // An empty optional tells the caller that there is no cash entry, and textSearch is then left
  // out of the changes.
  if (rows->empty()) return std::optional<std::string>();
  const Json& entry = rows->front();
  auto shop_row = load_book_shop(conn, shop);
  if (!shop_row) return fail(shop_row.error());
  const Json label = find_classify_label(*shop_row, field_or_null(entry, "classifyId"));
  // An edited field comes from the changes and the other from the stored entry, so the text fits
  // the row as it will be after the update. If only the note is edited on an entry of 500, the
  // text is built from the label, 500 and the new note.
  const Json& amount = amount_given ? field_or_null(changes, "amount") : field_or_null(entry, "amount");
  const Json& note = note_given ? field_or_null(changes, "note") : field_or_null(entry, "note");
  return std::optional<std::string>(search_text_of_values({label, amount, note}));
}

}  // namespace

Status sync_pay_book_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& payment = field_or_null(payload, "payBook");
  const Json& body = field_or_null(payload, "body");
  // The note counts as given by its mere presence, so an edit can also blank it; time and money
  // source below must be truthy, so a null there leaves the stored value alone.
  const bool note_given = body.is_object() && body.contains("note");
  const Json& amount = field_or_null(body, "amount");
  // A null amount counts as given and is written as null, while a negative one is treated as not
  // given.
  const bool amount_given =
      body.is_object() && body.contains("amount") && (amount.is_null() || read_json_f64(amount) >= 0);
  const bool time_given = truthy_field(body, "time");
  const bool money_given = truthy_field(body, "typeOfMoneyId");
  // Edits to other fields do not concern the cash entry and end here without a query.
  if (!note_given && !amount_given && !time_given && !money_given) return {};
  const std::string shop = entry_shop(payload);
  Json changes = Json::object();
  if (amount_given) changes["amount"] = amount;
  if (time_given) changes["time"] = normalize_time_or_keep(body["time"]);
  if (money_given) changes["typeOfMoneyId"] = body["typeOfMoneyId"];
  if (note_given) {
    // The name stored on the payment wins; the nested Contact is asked only when that copy is
    // empty.
    const Json& own_name = field_or_null(payment, "contactName");
    const Json& name =
        is_value_truthy(own_name) ? own_name : field_or_null(field_or_null(payment, "Contact"), "fullName");
    auto text = describe_pay_book_cash_entry(integer_field(payment, "type"), name, body["note"]);
    changes["note"] = text ? Json(*text) : Json();
  }
  // This must follow the lines that fill amount and note, because edited_search_text reads them
  // from changes. The note it finds there is the described text, not the raw one from the body.
  // Time and money source are not part of the search text, so editing them alone skips this.
  if (note_given || amount_given) {
    auto search = edited_search_text(conn, shop, payment, changes, amount_given, note_given);
    if (!search) return fail(search.error());
    if (*search) changes["textSearch"] = **search;
  }
  const Json& payment_id = field_or_null(payment, "payBookId");
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", shop), StoreFilter::Eq("referFromId", payment_id),
                                      StoreFilter::Eq("referFromName", std::string(kReferPayBook))};
  // Read before the update because the source change needs the entry's old amount, time and money
  // source.
  auto before = select_first_row(conn, "CashBooks", filters);
  if (!before) return fail(before.error());
  if (!*before) return {};
  // The entry is found by its refer id alone: after a contact merge the debt
  // carries the kept contact while its cash entry keeps the merged one, and
  // the money source below moves by exactly this entry's change.
  auto updated =
      update_rows(conn, "CashBooks", changes, {StoreFilter::Eq("cashBookId", field_or_null(**before, "cashBookId"))});
  if (!updated) return fail(updated.error());
  // Laying the changes over the old row gives the new state without a second read; fields that
  // were not edited stay equal on both sides.
  apply_cash_book_update_to_sources(conn, **before, merge_object_fields(&**before, changes), shop,
                                    context_employee(payload, session), kUpdatePayBook);
  return {};
}

namespace {

// The payment's cash entry without the removed debt's share.
Status remove_payment_cash_share(DbConn& conn, const std::string& shop, const std::string& employee,
                                 const Json& paid_by) {
  auto rows = find_document_cash_books(conn, shop, field_or_null(paid_by, "payId"), kReferPayBook);
  if (!rows) return fail(rows.error());
  if (rows->empty()) return {};
  const Json& entry = rows->front();
  const Json& entry_id = field_or_null(entry, "cashBookId");
  const Json& share = field_or_null(paid_by, "amount");
  // An entry of 300 with a share of 300 is deleted; with a share of 100 it stays and is rewritten
  // to 200. Without this case a payment made wholly for the removed debt would leave an entry of 0
  // behind.
  if (json_values_loosely_equal(field_or_null(entry, "amount"), share)) {
    auto deleted = delete_rows(conn, "CashBooks", {StoreFilter::Eq("cashBookId", entry_id)});
    if (!deleted) return fail(deleted.error());
    // The row is already deleted, so the sources are moved from the copy read above.
    apply_cash_book_delete_to_sources(conn, entry, shop, employee, kDeletePayBook);
    return {};
  }
  const Json rest = make_json_number(number_field(entry, "amount") - read_json_f64(share));
  auto updated = update_rows(conn, "CashBooks", Json{{"amount", rest}}, {StoreFilter::Eq("cashBookId", entry_id)});
  if (!updated) return fail(updated.error());
  apply_cash_book_update_to_sources(conn, entry, merge_object_fields(&entry, Json{{"amount", rest}}), shop, employee,
                                    kDeletePayBook);
  return {};
}

}  // namespace

Status delete_pay_book_cash_books(DbConn& conn, const Session& session, const Json& removal) {
  const Json& debt = field_or_null(removal, "payBook");
  const std::string shop = entry_shop(removal);
  const std::string employee = context_employee(removal, session);
  // The debt's own cash entry goes first, then the shares held in the entries of the payments that
  // had paid it.
  if (auto st = delete_document_cash_book(conn, shop, field_or_null(debt, "payBookId"), kReferPayBook,
                                          field_or_null(debt, "time"), employee, kDeletePayBook);
      !st)
    return st;
  const Json& paid_by = field_or_null(removal, "listPayInfo");
  // A removal without a payment list is complete once the debt's own entry is handled.
  if (!paid_by.is_array()) return {};
  // The first failure ends the walk with earlier items already written; undoing those is left to
  // the caller's transaction.
  for (const Json& item : paid_by)
    if (auto st = remove_payment_cash_share(conn, shop, employee, item); !st) return st;
  return {};
}

// Shares one walk with the import price change, so both remove entries in the same way.
Status delete_removed_debts_cash_books(DbConn& conn, const Session& session, const PayBookChanges& changes) {
  return on_import_price_change_cash_books(conn, session, changes.deleted);
}

Status on_delete_pay_book_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  return delete_pay_book_cash_books(conn, session, payload);
}

Status on_cancel_pay_data_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  const Json& payment = field_or_null(payload, "payBook");
  const std::string shop = entry_shop(payload);
  const std::string employee = context_employee(payload, session);
  // A payment made directly has its cash entry under its own payBookId, so no time is passed. One
  // made through a document has it under the document's id, where several payments may have
  // entries, so the payment's time is passed to tell them apart.
  if (!truthy_field(payment, "referFromName"))
    return delete_document_cash_book(conn, shop, field_or_null(payment, "payBookId"), kReferPayBook, Json(), employee,
                                     kCancelPayData);
  return delete_document_cash_book(conn, shop, field_or_null(payment, "referFromId"),
                                   text_member(payment, "referFromName"), field_or_null(payment, "time"),
                                   employee, kCancelPayData);
}

Status on_import_price_change_cash_books(DbConn& conn, const Session& session, std::span<const Json> removals) {
  for (const Json& removal : removals)
    if (auto st = delete_pay_book_cash_books(conn, session, removal); !st) return st;
  return {};
}

namespace {

// The payload is ignored: the work list is changes.deleted, so whatever fills it must have run
// before this step.
Status import_price_change_step(DbConn& conn, const Session& session, const Json&, PayBookChanges& changes) {
  return on_import_price_change_cash_books(conn, session, changes.deleted);
}

// The first three handlers need only the payload and go through the payload_only_step adapter; the
// import step reads the collected changes and is listed directly.
constexpr MoneyStep kPayBookCashSteps[] = {
    {kUpdatePayBook, kCashBookStep, payload_only_step<sync_pay_book_cash_book>},
    {kDeletePayBook, kCashBookStep, payload_only_step<on_delete_pay_book_cash_books>},
    {kCancelPayData, kCashBookStep, payload_only_step<on_cancel_pay_data_cash_books>},
    {kChangePriceImport, kCashBookStep, import_price_change_step},
};

}  // namespace

// The span stays valid for the whole run, because the table has static storage.
std::span<const MoneyStep> pay_book_cash_steps() { return kPayBookCashSteps; }

}  // namespace mirel
