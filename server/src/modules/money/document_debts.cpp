/*
 * Keeps the PayBooks rows that record what is still owed between shop and contact because of a
 * document. The writers turn a pair of sums into one positive amount plus a type that says who
 * owes, and all of them end in write_debt_entry. Closing and deleting start from the same lookup
 * by document, check that the entry may be edited, gather its payments, and only then change rows.
 * Closing keeps the rows with a new status, while deleting also takes the debt's share out of each
 * payment. Several rows change one after another and a store error stops the work midway, so the
 * caller's transaction has to undo the earlier writes.
 */
#include "modules/money/document_debts.hpp"

#include <fmt/format.h>

#include <cmath>

#include "modules/money/order_books.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/paybook.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

// Takes the amount as a size without a sign, since the direction of the debt lives in type alone;
// the writers below pass an absolute or already positive difference.
Result<Json> write_debt_entry(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                   const Json& time, double amount, std::int64_t type, const Json& contact,
                                   const std::optional<DocumentRef>& document, const Json& note) {
  Json body = Json::object();
  body["amount"] = make_json_number(amount);
  // Nothing has been paid on a new entry, so what remains starts equal to the amount.
  body["remain"] = body["amount"];
  body["type"] = type;
  body["contactId"] = field_or_null(contact, "contactId");
  body["time"] = time;
  body["note"] = note;
  // Without a document both keys are left out of the body. find_document_pay_books filters on
  // them, so they are what ties an entry to its document.
  if (document) {
    body["referFromId"] = document->id;
    body["referFromName"] = document->kind;
  }
  auto stored = write_pay_book(conn, std::move(body), contact, shop_id, employee_id);
  if (!stored) return fail(stored.error());
  process_debt_amount(conn, *stored);
  return stored;
}

Result<Json> write_sell_order_pay_book(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                       const Json& time, const Json& refer_from_id, double paid, double net,
                                       std::string_view code, const Json& contact) {
  // For example, paid 120 against net 100 gives an entry of 20 that the shop owes, and paid 70
  // against net 100 gives 30 that the contact owes. Equal sums would still write an entry of 0,
  // which is why callers have to leave that case out.
  const bool overpaid = paid - net > 0;
  const std::string note =
      overpaid ? fmt::format("Bạn chưa trả lại tiền thừa cho đơn {}", code) : fmt::format("Ghi nợ cho đơn {}", code);
  return write_debt_entry(conn, employee_id, shop_id, time, std::fabs(paid - net),
                               overpaid ? kShopOwesContact : kContactOwesShop, contact,
                               DocumentRef{refer_from_id, std::string(kReferSellOrder)}, note);
}

Result<Json> write_import_order_pay_book(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                         const Json& time, const Json& refer_from_id, double first, double second,
                                         std::string_view code, const Json& contact) {
  const std::string note = fmt::format("Ghi nợ cho đơn nhập hàng {} từ {}", code,
                                       value_to_display_text(field_or_null(contact, "fullName")));
  // Paid beyond the order's amount, the supplier owes the difference back.
  const std::int64_t type = first - second > 0 ? kContactOwesShop : kShopOwesContact;
  // The direction is the reverse of a sale's: 500 paid for an order of 400 makes the supplier owe
  // 100, and 100 paid for the same order makes the shop owe 300.
  return write_debt_entry(conn, employee_id, shop_id, time, std::fabs(first - second), type, contact,
                               DocumentRef{refer_from_id, std::string(kReferImportOrder)}, note);
}

namespace {

// Type and note of a refund entry by document kind (type 0 and no note for a
// kind without a text).
struct RefundText {
  std::int64_t type = 0;
  Json note;
};

// The type depends on the kind alone, not on which sum is larger: a smaller sale leaves the shop
// owing the customer, a smaller import order leaves the supplier owing the shop.
RefundText update_refund_text(std::string_view kind, std::string_view code) {
  if (kind == kReferSellOrder)
    return {kShopOwesContact, fmt::format("Chưa trả lại tiền cho khách khi cập nhật đơn bán hàng {}", code)};
  if (kind == kReferImportOrder)
    return {kContactOwesShop,
            fmt::format("Nhà cung cấp chưa hoàn lại tiền trả trước khi cập nhật đơn nhập hàng {}", code)};
  return {};
}

// Covers return orders as well, where the debt runs the other way from a cancelled sale: the
// customer has to hand back the refund already received.
RefundText cancel_refund_text(std::string_view kind, std::string_view code) {
  if (kind == kReferSellOrder)
    return {kShopOwesContact, fmt::format("Chưa trả lại tiền cho khách khi hủy đơn bán hàng {}", code)};
  if (kind == kReferImportOrder)
    return {kContactOwesShop, fmt::format("Nhà cung cấp chưa hoàn lại tiền trả trước khi hủy đơn nhập hàng {}", code)};
  if (kind == kReferReturnOrder)
    return {kContactOwesShop, fmt::format("Khách hàng chưa hoàn lại tiền khi hủy đơn trả hàng {}", code)};
  return {};
}

Result<std::optional<Json>> write_refund_entry(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                               const Json& time, double amount, const RefundText& text,
                                               const Json& contact) {
  // No document is passed on, so the refund is a debt on its own and does not take the place of
  // the document's newest debt entry in later lookups.
  auto stored =
      write_debt_entry(conn, employee_id, shop_id, time, amount, text.type, contact, std::nullopt, text.note);
  if (!stored) return fail(stored.error());
  return std::optional<Json>(std::move(*stored));
}

}  // namespace

Result<std::optional<Json>> write_order_update_refund_pay_book(DbConn& conn, std::string_view employee_id,
                                                               std::string_view shop_id, const Json& time, double owed,
                                                               double refunded, std::string_view kind,
                                                               std::string_view code, const Json& contact) {
  // Only exactly equal sums write nothing. The absolute value keeps the amount positive whichever
  // sum is larger: 80 owed with 50 refunded gives an entry of 30.
  if (!(owed != refunded)) return std::optional<Json>();
  return write_refund_entry(conn, employee_id, shop_id, time, std::fabs(owed - refunded),
                            update_refund_text(kind, code), contact);
}

Result<std::optional<Json>> write_order_cancel_refund_pay_book(DbConn& conn, std::string_view employee_id,
                                                               std::string_view shop_id, const Json& time, double owed,
                                                               double refunded, std::string_view kind,
                                                               std::string_view code, const Json& contact) {
  // Only a shortfall counts here: 100 owed with 30 refunded writes 70, while 100 owed with 100 or
  // 120 refunded writes nothing.
  if (owed <= refunded) return std::optional<Json>();
  return write_refund_entry(conn, employee_id, shop_id, time, owed - refunded, cancel_refund_text(kind, code), contact);
}

Result<std::optional<Json>> find_document_pay_books(DbConn& conn, const Json& refer_from_id, std::string_view kind,
                                                    const Json& contact_id, std::string_view shop_id, bool live_only) {
  std::vector<StoreFilter> filters = {
      StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("contactId", contact_id),
      StoreFilter::Eq("referFromId", refer_from_id), StoreFilter::Eq("referFromName", std::string(kind)),
      StoreFilter::In("type", {kContactOwesShop, kShopOwesContact})};
  // The filter applies before the limit of one row, so the flag changes which entry is found. With
  // it the newest live entry comes back, even behind a newer closed one; without it the newest
  // entry comes back whatever its status, and the caller has to test that itself.
  if (live_only) filters.push_back(StoreFilter::Eq("aliveStatus", kAlive));
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.limit = 1, .filters = std::move(filters), .order = {{"createdAt", true}}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

namespace {

// aliveStatus read as a number and cut toward zero is exactly 1.
bool is_live(const Json& entry) { return integer_field(entry, "aliveStatus") == kAlive; }

// zero_remain is set for the debt itself and not for its payments, whose remain stays as stored.
Status close_row(DbConn& conn, const Json& row, std::string_view reason, bool zero_remain) {
  Json changes = Json::object();
  changes["aliveStatus"] = kClosed;
  if (zero_remain) changes["remain"] = 0;
  changes["note"] = prefix_with_value_text(reason, field_or_null(row, "note"));
  return update_pay_book_by_id(conn, field_or_null(row, "payBookId"), changes);
}

}  // namespace

Result<Json> close_document_pay_book(DbConn& conn, const Json& entry, std::string_view reason) {
  if (auto st = check_pay_book_editable(conn, entry, text_member(entry, "shopId")); !st)
    return fail(st.error());
  // The payments are read before the first write, so a failed lookup leaves the debt and its
  // payments as they were.
  auto payments = find_payments_for_pay_book(conn, field_or_null(entry, "payBookId"), field_or_null(entry, "shopId"),
                                             field_or_null(entry, "contactId"));
  if (!payments) return fail(payments.error());
  if (auto st = close_row(conn, entry, reason, true); !st) return fail(st.error());
  for (const Json& payment : *payments)
    if (auto st = close_row(conn, payment, reason, false); !st) return fail(st.error());
  process_debt_amount(conn, entry);
  // Built from the entry as passed in, not from the stored row, which now has a remain of 0. A
  // debt closed with 40 still open therefore reports 40, the sum a later step needs to know what
  // was dropped.
  Json summary = Json::object();
  for (const char* key : {"type", "remain", "contactId", "shopId"}) summary[key] = field_or_null(entry, key);
  return summary;
}

Status close_document_pay_book_if_alive(DbConn& conn, const Json& refer_from_id, std::string_view kind,
                                        const Json& contact_id, std::string_view shop_id, std::string_view reason,
                                        PayBookChanges& changes) {
  auto entry = find_document_pay_books(conn, refer_from_id, kind, contact_id, shop_id, false);
  if (!entry) return fail(entry.error());
  // No entry, or a newest entry that is already closed, counts as success and adds nothing to
  // changes, so a repeated call does not report the same debt twice. An older live entry behind a
  // closed one is left alone.
  if (!*entry || !is_live(**entry)) return {};
  auto summary = close_document_pay_book(conn, **entry, reason);
  if (!summary) return fail(summary.error());
  changes.closed.push_back(std::move(*summary));
  return {};
}

namespace {

// Deletes the payment, or cuts its share of the debt `key` out of it.
Status remove_payment_share(DbConn& conn, const Json& payment, const std::string& key, const Json& debt_id,
                            const Json& share) {
  const Json& payment_id = field_or_null(payment, "payBookId");
  // A payment can cover several debts, with the share of each under its id in mapAmount. A payment
  // of 60 made only for this debt goes away whole. One of 100 split as 60 for this debt and 40 for
  // another stays, with amount 40, the other share in mapAmount and the other id in payForIds.
  if (json_values_loosely_equal(share, field_or_null(payment, "amount"))) {
    auto deleted = delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", payment_id)});
    if (!deleted) return fail(deleted.error());
    return {};
  }
  Json shares = field_or_null(payment, "mapAmount");
  // Erasing by key needs an object, so a missing or odd mapAmount is replaced by an empty one
  // first.
  if (!shares.is_object()) shares = Json::object();
  shares.erase(key);
  Json ids = Json::array();
  const Json& old_ids = field_or_null(payment, "payForIds");
  if (old_ids.is_array())
    for (const Json& id : old_ids)
      if (id != debt_id) ids.push_back(id);
  Json changes = Json::object();
  // amount, mapAmount and payForIds describe the same split and go out in one update, so that the
  // shares keep matching the total.
  changes["amount"] = make_json_number(number_field(payment, "amount") - read_json_f64(share));
  changes["mapAmount"] = std::move(shares);
  changes["payForIds"] = std::move(ids);
  return update_pay_book_by_id(conn, payment_id, changes);
}

}  // namespace

Result<std::optional<Json>> delete_document_pay_book(DbConn& conn, const Json& context_data, const Json& refer_from_id,
                                                     std::string_view kind, const Json& contact_id,
                                                     std::string_view shop_id) {
  auto found = find_document_pay_books(conn, refer_from_id, kind, contact_id, shop_id, false);
  if (!found) return fail(found.error());
  if (!*found || !is_live(**found)) return std::optional<Json>();
  const Json& entry = **found;
  if (auto st = check_pay_book_editable(conn, entry, shop_id); !st) return fail(st.error());
  // Both entry and debt_id refer into found, which therefore has to stay in place, unmoved, until
  // the result is built at the end.
  const Json& debt_id = field_or_null(entry, "payBookId");
  const std::string key = debt_id.is_string() ? debt_id.get<std::string>() : std::string();
  auto payments =
      find_payments_for_pay_book(conn, debt_id, field_or_null(entry, "shopId"), field_or_null(entry, "contactId"));
  if (!payments) return fail(payments.error());
  Json paid_by = Json::array();
  for (const Json& payment : *payments) {
    // The share is read from the row in memory, which removing it from the store does not alter,
    // so it can still be reported below.
    const Json& share = field_or_null(field_or_null(payment, "mapAmount"), key);
    if (auto st = remove_payment_share(conn, payment, key, debt_id, share); !st) return fail(st.error());
    // Reports the part that went to this debt, not the payment's total: 60 for the payment of 100
    // split 60 and 40. Payments that were deleted outright are listed too.
    paid_by.push_back(Json{
        {"payId", field_or_null(payment, "payBookId")}, {"type", field_or_null(payment, "type")}, {"amount", share}});
  }
  // The debt row goes last, once no payment found for it still carries its id or share.
  auto deleted = delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", debt_id)});
  if (!deleted) return fail(deleted.error());
  process_debt_amount(conn, entry);
  return std::optional<Json>(
      Json{{"payBook", entry}, {"listPayInfo", std::move(paid_by)}, {"contextData", context_data}});
}

// Either flag is enough. The writers above do not ask this themselves, so a caller has to check it
// before writing a debt, or the same debt could be booked twice.
bool context_debt_already_handled(const Json& payload) {
  const Json& context = field_or_null(payload, "contextData");
  return truthy_field(context, "posDebtOffsetHandled") || truthy_field(context, "retainedChangeHandled");
}

}  // namespace mirel
