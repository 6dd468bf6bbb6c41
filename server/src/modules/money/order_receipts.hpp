#pragma once
// Shared header (sell_order, rent_order). The money books an order's own
// route touches directly, outside the money listener: the counter receipt of a sale, a contact's two pay-book debt
// totals after entries were written or changed by hand, and the cash-book
// rows of one document. Runs on the caller's connection, under its lock and
// inside its transaction; raises nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The built-in cash-book classifies: sales receipts, and money paid back on a
// return.
inline constexpr std::string_view kSalesIncomeClassifyId = "6ef12397-0278-52f5-9e08-c12eb8086068";
inline constexpr std::string_view kReturnFeeClassifyId = "645fd401-df5f-55bc-9066-81e5ece0c0af";

// A contact's debts after a recomputation: what it owes the shop and what the
// shop owes it.
struct ContactDebtTotals {
  double debtFromBuyer = 0;
  double debtFromSeller = 0;
};

// Writes the income CashBooks row (type 1, "Sell_Order", the sales classify)
// for `amount` taken on the order; nothing for an amount of 0 or NaN. The
// note says full or partial payment (already_paid + amount against the
// order's netAmount), received (status 5) or paid ahead, and carries the
// amounts of the order's kept-excess record when it has one. A truthy
// cash_book_id becomes the row's id. Store errors only.
Status insert_order_payment_cash_book(DbConn& conn, const Json& shop, const Json& order, double amount,
                                      double already_paid, const Json& type_of_money_id, const Json& time,
                                      std::string_view employee_id, const Json& cash_book_id);

// Recomputes the contact's buyer side and then its seller side from the pay
// book, moves its debt reminder when the debt has a start, and answers both
// totals as stored ((0, 0) for a contact that does not exist).
Result<ContactDebtTotals> write_contact_debt_totals(DbConn& conn, std::string_view shop_id,
                                                    std::string_view contact_id);

// The shop's CashBooks rows of one document (every column, the store's order).
Result<std::vector<Json>> select_cash_books_by_refer(DbConn& conn, std::string_view shop_id, std::string_view refer_id,
                                                     std::string_view refer_name);

// The label of a built-in classify: the first entry with that id in the
// shop's incomeClassifies, then feeClassifies; none when there is none or its
// label is no scalar.
std::optional<std::string> shop_classify_label(const Json& shop, std::string_view classify_id);

// The search text of a cash-book row: the classify's label (when the shop has
// one), the amount and the note.
std::string cash_book_search_text(const Json& shop, std::string_view classify_id, double amount, std::string_view note);

// The fullName of the order's Contact object, "undefined" without one (the
// receipt notes name the customer so).
std::string order_customer_name(const Json& order);

}  // namespace mirel
