#pragma once
// Two tests over money rows made before kept excess money is undone.
#include <span>

#include "base/json.hpp"

namespace mirel {

// True at the first PayBooks row whose recorded amount (amounts[payBookId
// text], read loosely, 0 when missing) is above its `paid`, unless both are
// finite and within 0.000001 of each other.
bool find_pay_book_paid_mismatch(std::span<const Json> pay_books, const Json& amounts);

// True at the first row whose amount is 0 or below, whose type (cut to a
// whole number) is not 1, or whose typeOfMoneyId is falsy.
bool any_money_row_not_type_one(std::span<const Json> rows);

}  // namespace mirel
