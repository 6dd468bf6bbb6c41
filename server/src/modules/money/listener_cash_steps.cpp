/*
 * Turns four money events into new or changed CashBooks rows. The steps for a pay-book payment and
 * for a hand-entered debt fill the same small struct and share one insert; the cashback step goes
 * through the rent order writer instead. These three store the row first and then pass the stored
 * row on to move its money source. The merge step inserts nothing and rewrites receipts that
 * already exist. The table at the end ties the steps to their events for the money listener.
 */
#include "modules/money/listener_cash_steps.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/cashbook.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "modules/money/rent_cash.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What differs between the cash entries of a pay-book payment and of a debt
// entered by hand; the rest of the row comes from the same members.
struct PayBookCashEntry {
  // The two reference members point into objects held by the caller, so an entry is good just for
  // the call it is built for.
  const Json& source;  // the object holding contactId, time, typeOfMoneyId
  double amount;
  std::int64_t cash_type;
  std::optional<std::string> note;
  std::string_view category;
  const Json& refer_from_id;
};

// Builds the row in its stored member order, inserts it and moves its source.
Status insert_pay_book_cash_entry(DbConn& conn, const Session& session, const Json& shop, const PayBookCashEntry& e,
                                  const std::string& employee, std::string_view action) {
  // The amount, note and label are made once, because the stored columns and textSearch must be
  // built from the same values. A missing note is stored as null.
  const Json amount = make_json_number(e.amount);
  const Json note = e.note ? Json(*e.note) : Json();
  const Json label = find_classify_label(shop, Json(e.category));
  Json row = Json::object();
  row["contactId"] = field_or_null(e.source, "contactId");
  row["time"] = field_or_null(e.source, "time");
  row["amount"] = amount;
  row["type"] = e.cash_type;
  row["note"] = note;
  row["classifyId"] = std::string(e.category);
  row["typeOfMoneyId"] = field_or_null(e.source, "typeOfMoneyId");
  row["textSearch"] = search_text_of_values({label, amount, note});
  row["referFromId"] = e.refer_from_id;
  row["referFromName"] = std::string(kReferPayBook);
  auto stored = insert_cash_book_row(conn, std::move(row), session.shopId, employee);
  if (!stored) return fail(stored.error());
  // Runs on the stored row, so the insert has to succeed first. Nothing from this call is
  // returned, so the step counts as done once the row is in.
  apply_cash_book_create_to_sources(conn, *stored, session.shopId, employee, action);
  return {};
}

// A cashback's shift lines read as an order payment.
constexpr std::string_view kCashbackAction = kPayOrder;

}  // namespace

// The contact is read just for the name in the note: when none is found the name is null and the
// entry is still written. A failed lookup, unlike an absent contact, ends the step before anything
// is stored.
Status on_pay_pay_book_v2_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto contact = find_contact_by_id_any_shop(conn, field_or_null(payload, "contactId"));
  if (!contact) return fail(contact.error());
  const std::int64_t type = integer_field(payload, "type");
  // Type 22 brings money in under kRecoverCategory. Any other type, such as 11, takes money out
  // under kRepayCategory.
  const bool received = type == kContactPaysShop;
  const Json name = *contact ? field_or_null(**contact, "fullName") : Json();
  return insert_pay_book_cash_entry(
      conn, session, *shop,
      PayBookCashEntry{.source = payload,
                       .amount = number_field(payload, "amount"),
                       .cash_type = received ? kCashReceipt : kCashPayment,
                       .note = describe_pay_book_cash_entry(type, name, field_or_null(payload, "note")),
                       .category = received ? kRecoverCategory : kRepayCategory,
                       .refer_from_id = field_or_null(payload, "payId")},
      text_member_or(payload, "employeeId", session.ownerId), kPayPayBookV2);
}

Status on_create_pay_book_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& write = field_or_null(payload, "writeCashBook");
  // The literal false is the one value that skips the entry; a missing field, null, 0 or the text
  // "false" still writes it. The test comes before the shop is loaded, so a skipped entry cannot
  // fail on a missing shop.
  if (write.is_boolean() && !write.get<bool>()) return {};
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // The entry's data comes from the nested payBook object, but employeeId is read from the payload
  // itself, with the shop owner as the fallback.
  const Json& entry = field_or_null(payload, "payBook");
  const std::int64_t type = integer_field(entry, "type");
  // Entering a debt moves cash the opposite way to paying it: a type 2 debt of 300 is 300 out of
  // the till, while its later type 22 payment is a receipt.
  const bool lent = type == kContactOwesShop;
  const Json& name = field_or_null(field_or_null(payload, "customer"), "fullName");
  return insert_pay_book_cash_entry(
      conn, session, *shop,
      PayBookCashEntry{.source = entry,
                       .amount = number_field(entry, "amount"),
                       .cash_type = lent ? kCashPayment : kCashReceipt,
                       .note = describe_pay_book_cash_entry(type, name, field_or_null(entry, "note")),
                       .category = lent ? kLendCategory : kBorrowCategory,
                       .refer_from_id = field_or_null(entry, "payBookId")},
      text_member_or(payload, "employeeId", session.ownerId), kCreatePayBook);
}

Status on_cashback_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const std::string employee = text_member_or(payload, "employeeId", session.ownerId);
  const std::optional<double> amount = number_if_readable(field_or_null(payload, "moneyPay"));
  // An unreadable or zero amount ends the step as a success, with no row and no source movement.
  if (!amount || *amount == 0) return {};
  const Json& order = field_or_null(payload, "order");
  // Repacks the payload into the member names handed to payload_contact_name: the customer object
  // as Contact, and the order's contactId beside it.
  const Json named = {{"Contact", field_or_null(payload, "customer")},
                      {"contactId", field_or_null(order, "contactId")}};
  auto name = payload_contact_name(conn, named, Json());
  if (!name) return fail(name.error());
  const std::string code = order_code_for_cash_book(order);
  // Chooses the wording of the note and nothing else. With netAmount 1000 and an order moneyPay of
  // 800, handing back 200 reads as the whole deposit and 100 as a part; the row carries the given
  // amount in both cases.
  const bool whole = *amount + number_field(order, "moneyPay") >= number_field(order, "netAmount");
  const std::string shown = value_to_display_text(*name);
  const std::string note = whole ? fmt::format("Hoàn tiền cọc đơn hàng {} của {}", code, shown)
                                 : fmt::format("Hoàn tiền một phần cọc đơn hàng {} của {}", code, shown);
  auto row = write_rent_order_cash_book(conn, *shop, order, field_or_null(payload, "time"), *amount, kCashPayment,
                                        note, kRepayCategory, field_or_null(payload, "typeOfMoneyId"), employee);
  if (!row) return fail(row.error());
  apply_cash_book_create_to_sources(conn, *row, session.shopId, employee, kCashbackAction);
  return {};
}

Status on_merge_pre_order_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json& order = field_or_null(payload, "order");
  std::vector<Json> merged_ids;
  if (const Json& list = field_or_null(payload, "listOrders"); list.is_array())
    for (const Json& merged : list) merged_ids.push_back(field_or_null(merged, "orderId"));
  // A listOrders that is missing, empty or not an array ends here, before any cash entry is read.
  if (merged_ids.empty()) return {};
  using F = StoreFilter;
  // Order ids alone are not enough to select by: the kind filter leaves out entries of other
  // document kinds that carry the same referFromId. Once re-pointed, a row no longer matches its
  // old order id, so running the same merge again does not extend its note twice, unless the new
  // order is itself in the list.
  auto receipts = select_rows(conn, "CashBooks",
                              StoreQuery{.filters = {F::Eq("shopId", session.shopId), F::In("referFromId", merged_ids),
                                                     F::Eq("referFromName", std::string(kReferSellOrder))}});
  if (!receipts) return fail(receipts.error());
  const std::string transfer = "thanh toán chuyển vào đơn gộp " + order_code_for_cash_book(order);
  for (const Json& row : *receipts) {
    const Json& old_note = field_or_null(row, "note");
    // A missing note shows as "null" here (the merge's own rule), not "undefined".
    const std::string note =
        (old_note.is_null() ? std::string("null") : value_to_display_text(old_note)) + "\n" + transfer;
    // textSearch is replaced as a whole, so the row's own category label and amount are gathered
    // again beside the new note; leaving them out would make the entry unfindable by them.
    const Json label = find_classify_label(*shop, field_or_null(row, "classifyId"));
    // Just these three columns are written. Amount, type and typeOfMoneyId stay as they were,
    // which is why no source has to move.
    Json changes = Json::object();
    changes["note"] = note;
    changes["referFromId"] = field_or_null(order, "orderId");
    changes["textSearch"] = search_text_of_values({label, field_or_null(row, "amount"), Json(note)});
    if (auto updated =
            update_rows(conn, "CashBooks", changes, {F::Eq("cashBookId", field_or_null(row, "cashBookId"))});
        !updated)
      return fail(updated.error());
  }
  return {};
}

namespace {

// Each event and label pair here must also be listed in kEventLabels of the listener table, or the
// step is never picked up.
constexpr MoneyStep kListenerCashSteps[] = {
    {kPayPayBookV2, kCashBookStep, payload_only_step<on_pay_pay_book_v2_cash_book>},
    {kCreatePayBook, kCashBookStep, payload_only_step<on_create_pay_book_cash_book>},
    {kCashbackCreate, kCashBookStep, payload_only_step<on_cashback_cash_book>},
    {kMergePreOrder, kCashBookStep, payload_only_step<on_merge_pre_order_cash_books>},
};

}  // namespace

std::span<const MoneyStep> listener_cash_steps() { return kListenerCashSteps; }

}  // namespace mirel
