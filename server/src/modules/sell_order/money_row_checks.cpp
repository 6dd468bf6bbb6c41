/*
 * Scans the rows in order and stops at the first that fails its test; an empty span gives false in
 * both functions.
 */
#include "modules/sell_order/money_row_checks.hpp"

#include <cmath>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kPaidTolerance = 0.000001;

}  // namespace

bool find_pay_book_paid_mismatch(std::span<const Json> pay_books, const Json& amounts) {
  for (const Json& row : pay_books) {
    const double recorded = number_field_in(&amounts, read_string_field(row, "payBookId"));
    const double paid = number_field(row, "paid");
    const bool close = std::isfinite(recorded) && std::isfinite(paid) && std::fabs(recorded - paid) <= kPaidTolerance;
    // Recorded 100.5 against paid 100 is a mismatch, while 100.0000005 is within the tolerance. An
    // infinite recorded amount is never close, so it exceeds any finite `paid`.
    if (recorded > paid && !close) return true;
  }
  return false;
}

bool any_money_row_not_type_one(std::span<const Json> rows) {
  for (const Json& row : rows) {
    if (number_field(row, "amount") <= 0) return true;
    if (integer_field(row, "type") != 1) return true;
    if (!truthy_field(row, "typeOfMoneyId")) return true;
  }
  return false;
}

}  // namespace mirel
