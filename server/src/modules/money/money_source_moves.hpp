#pragma once
// Shared header (sell_order, rent_order). The order routes' writer of
// money-source balances (Shops.mapSourceMoney: source id -> balance). Every
// movement is also a ShiftLines row of the acting employee's open cashier
// shift. It stands on the money books' shared core
// (modules/money/money_sources.hpp) and keeps its own edge rules: any
// movement without a source key or with an amount that is not finite
// refuses the whole list, and a missing shop row is "not auth".
// Runs under the caller's lock and inside its transaction, which serialises
// the read-modify-write of the balances and decides what stays on failure.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// One signed change of one money source: positive adds money to it.
struct MoneySourceMovement {
  Json typeOfMoneyId;  // keyed by its scalar text (a number 3 is key "3")
  double amount = 0;
};

// The refusal of a movement without a source key or a finite amount.
inline constexpr const char* kBadMovementMessage = "Nguồn tiền hoặc số tiền không hợp lệ.";

// Applies the movements one after the other to the shop's balances (a
// balance is read leniently, a missing one as 0; a new source is appended)
// and writes the map back, then writes one ShiftLines row {action, amount,
// typeOfMoneyId, shiftId, shopId} per movement into the employee's open
// shift, if there is one. An empty list reads and writes nothing. Refuses
// INVALID_DATA kBadMovementMessage before writing anything, and "not auth"
// when the shop has no row; store errors come back unchanged (what was
// written before them stays for the caller's transaction to decide).
Status record_money_source_movements(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                     std::span<const MoneySourceMovement> movements, std::string_view action);

// The movement that undoes a CashBooks row: its typeOfMoneyId (null when
// missing) and its amount, taken out of the source for a receipt (type 1)
// and put back for any other type.
MoneySourceMovement cash_book_reversal_amount(const Json& cash_book);

}  // namespace mirel
