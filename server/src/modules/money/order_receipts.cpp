/*
 * Builds the cash receipt of money taken on a sale, and reads the contact debts and cash rows that
 * belong to an order. insert_order_payment_cash_book composes the note from the order, then the
 * search text from that note, and writes the row. The remaining functions stand alone: one
 * rebuilds a contact's debt and reads the totals back, another selects the cash rows of one
 * document.
 */
#include "modules/money/order_books.hpp"

#include <cmath>
#include <string>

#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// The order's kept-excess record as the receipt note reads it: the member
// when extraInfo and it are objects, else empty.
Json kept_excess_record(const Json& order) {
  const Json* extra = get_object_field(order, "extraInfo");
  if (extra == nullptr || !extra->is_object()) return Json::object();
  const Json* record = get_object_field(*extra, "retainedChange");
  return record != nullptr && record->is_object() ? *record : Json::object();
}

}  // namespace

std::string order_customer_name(const Json& order) {
  const Json* contact = get_object_field(order, "Contact");
  if (contact != nullptr && contact->is_object()) {
    if (auto name = read_opt_string_field(*contact, "fullName")) return *name;
  }
  // This literal ends up in the stored note as the customer's name.
  return "undefined";
}

namespace {

// Builds the note in two parts: a sentence chosen by full or partial and by received or not, then
// the amounts of the kept-excess record if there is one.
std::string receipt_note(const Json& order, double amount, double already_paid) {
  const std::string code = pick_order_code(order);
  const std::string name = order_customer_name(order);
  // Earlier payments count towards the total: with a netAmount of 100 and 30 already paid, 70 more
  // reads as full and 60 as partial. The negated comparison makes a NaN on either side read as
  // partial.
  const bool partial = !(already_paid + amount >= number_field(order, "netAmount"));
  const bool received = integer_field(order, "statusOfOrder") == 5;
  std::string note;
  if (received) {
    note = (partial ? "Thanh toán một phần đơn hàng " : "Thanh toán đơn hàng ") + code + " của " + name;
  } else {
    note = (partial ? "Thanh toán trước một phần cho đơn hàng " : "Thanh toán trước cho đơn hàng ") + code + " của " +
           name;
  }
  const Json record = kept_excess_record(order);
  // An order without the record, or with an empty one, keeps the plain sentence.
  if (record.empty()) return note;
  const auto text = [&](std::string_view key) { return number_text_saturating(number_field(record, key)); };
  // The record has two layouts. From version 3 on the excess is either credit or a split between
  // old debt and change; a lower or absent version has the single retainedAmount.
  if (number_field(record, "version") >= 3) {
    note += "; Thanh toán hàng: " + text("appliedAmount");
    // A creditAmount of 20 is reported as kept on the debt account. At 0 the note instead tells
    // how much went to old debt and how much was handed back.
    if (number_field(record, "creditAmount") > 0) {
      note += "; Tiền thừa giữ vào công nợ: " + text("creditAmount");
    } else {
      note += "; Trừ tiền thừa vào nợ cũ: " + text("debtPaymentAmount") + "; Tiền trả lại: " + text("changeAmount");
    }
  } else {
    note += "; Thanh toán hàng: " + text("appliedAmount") + "; Tiền thừa giữ vào công nợ: " + text("retainedAmount");
  }
  return note;
}

}  // namespace

std::optional<std::string> shop_classify_label(const Json& shop, std::string_view classify_id) {
  for (std::string_view list : {"incomeClassifies", "feeClassifies"}) {
    for (const Json& item : array_field_or_empty(shop, list)) {
      if (!item.is_object() || read_string_field(item, "id") != classify_id) continue;
      // The first entry with the id ends the search, even when its label cannot be read;
      // feeClassifies is not tried after a match in incomeClassifies.
      return read_opt_string_field(item, "label");
    }
  }
  return std::nullopt;
}

std::string cash_book_search_text(const Json& shop, std::string_view classify_id, double amount,
                                  std::string_view note) {
  const std::optional<std::string> label = shop_classify_label(shop, classify_id);
  const std::string amount_text = number_text_saturating(amount);
  // The parts are views into label and amount_text, so both locals must stay alive until the text
  // has been normalised.
  std::vector<std::optional<std::string_view>> parts;
  if (label) parts.emplace_back(*label);
  parts.emplace_back(amount_text);
  parts.emplace_back(note);
  return normalize_search_text(parts);
}

Status insert_order_payment_cash_book(DbConn& conn, const Json& shop, const Json& order, double amount,
                                      double already_paid, const Json& type_of_money_id, const Json& time,
                                      std::string_view employee_id, const Json& cash_book_id) {
  // Negative amounts are not stopped here; only zero and NaN skip the row.
  if (amount == 0 || std::isnan(amount)) return {};
  const std::string note = receipt_note(order, amount, already_paid);
  Json row = Json::object();
  row["referFromId"] = clone_field_value(order, "orderId");
  row["referFromName"] = kReferSellOrder;
  row["time"] = time;
  row["contactId"] = clone_field_value(order, "contactId");
  row["amount"] = make_json_number(amount);
  row["type"] = kCashReceipt;
  row["note"] = note;
  row["classifyId"] = kSalesIncomeClassifyId;
  row["typeOfMoneyId"] = type_of_money_id;
  row["textSearch"] = cash_book_search_text(shop, kSalesIncomeClassifyId, amount, note);
  row["shopId"] = read_string_field(shop, "shopId");
  row["employeeId"] = std::string(employee_id);
  // Without a usable id the column is left out of the row instead of being written as null.
  if (is_value_truthy(cash_book_id)) row["cashBookId"] = cash_book_id;
  // The receipt is not read back by anyone here: the row alone is written.
  return insert_row_only(conn, "CashBooks", row);
}

Result<ContactDebtTotals> write_contact_debt_totals(DbConn& conn, std::string_view shop_id,
                                                    std::string_view contact_id) {
  // The rebuild must come before the read, or the totals returned would be those from before the
  // change.
  if (auto done = rebuild_contact_debt(conn, Json(std::string(shop_id)), Json(std::string(contact_id))); !done)
    return fail(done.error());
  auto contact = select_row_by_pk(conn, "Contacts", contact_id);
  if (!contact) return fail(contact.error());
  // A contact that is not found becomes an empty object, from which both totals read as 0.
  const Json row = contact->value_or(Json::object());
  return ContactDebtTotals{number_field(row, "debtFromBuyer"), number_field(row, "debtFromSeller")};
}

Result<std::vector<Json>> select_cash_books_by_refer(DbConn& conn, std::string_view shop_id, std::string_view refer_id,
                                                     std::string_view refer_name) {
  // The document's kind is matched as well as its id, so rows of another kind under the same id
  // stay out.
  return select_rows(conn, "CashBooks",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("referFromId", std::string(refer_id)),
                                            StoreFilter::Eq("referFromName", std::string(refer_name))}});
}

}  // namespace mirel
