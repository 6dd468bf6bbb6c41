#pragma once
// The shop's cash book of a period summed per entry type and category, with
// the excess that sales kept for their customers moved out of the receipt's
// category into the two built-in income categories ("Mượn nợ" for the credit,
// "Thu hồi nợ" for the part that settled older debts). Shared by the
// dashboard and the cash-book and profit reports, within the report module.
//
// Runs on the caller's connection under the database lock the caller holds,
// opens no transaction and writes nothing.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The built-in income categories every shop receives from the seed data.
inline constexpr std::string_view kBorrowedDebtClassifyId = "c612aa7c-f8cb-5810-9de3-456b6c723eb4";
inline constexpr std::string_view kRecoveredDebtClassifyId = "8d2cee4f-b9d3-58fe-9187-44ec6a1423bf";

// A scalar subquery giving the stored leaf retainedChange.<key> of the
// extraInfo of the sell order joined under the alias so. `key` is a fixed
// word of the code, never a request value.
std::string retained_change_value_sql(std::string_view key);

// The statement of aggregate_cash_book's kept-excess sums, values (shopId,
// start, end): {classifyId, amount, debtPaymentAmount} per receipt category.
// It walks the sales that carry a retainedChange.cashBookId leaf (the leaf
// index SellOrders.extraInfo declares), not every receipt of the period.
std::string kept_excess_sums_sql();
// The same sums found from every sale receipt of the period, with four leaf
// look-ups each: slow on a long period, but it reads nothing through the
// leaf index, so the tests and the benchmark hold kept_excess_sums_sql to it.
std::string kept_excess_recount_sql();

// The rows {type, classifyId, totalAmount} of the shop's CashBooks entries
// whose time lies in [start, end] (canonical UTC texts, both inclusive), one
// per (type, classifyId) in the database's order; then each kept excess of a
// sale whose receipt lies in the period (the very receipt its retainedChange
// names, status "complete") is taken from its receipt's category and added to
// the built-in categories (rows appended when missing, borrowed before
// recovered). Whole sums stay integers. Gives the first database error.
Result<std::vector<Json>> aggregate_cash_book(DbConn& conn, std::string_view shop_id, std::string_view start,
                                              std::string_view end);

// The second step of aggregate_cash_book on `rows`, the period's rows
// {type, classifyId, totalAmount} as its statement gives them, read by the
// caller.
Result<std::vector<Json>> move_kept_excess_of_period(DbConn& conn, std::vector<Json> rows, std::string_view shop_id,
                                                     std::string_view start, std::string_view end);

}  // namespace mirel
