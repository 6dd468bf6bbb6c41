#pragma once
// Shared header (used by shop_settings): the core of every money-source
// writer. The balances live in the JSON object Shops.mapSourceMoney (source
// id -> balance); every movement is also a ShiftLines row of the employee's
// open cashier shift. The writers of the money books and of the shop
// settings differ in what they accept and how they report a missing shop;
// they share this read-modify-write and this shift lookup. All of it runs
// under the caller's lock and transaction, which serialise the
// read-modify-write of the balances.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The summed change of one money source, keyed by its id text.
struct SourceSum {
  std::string key;
  double amount = 0;
};

// Adds `amount` to the sum of `key`, or appends a new sum at the end: the
// sums keep the order in which their keys first appeared; keys compare byte
// for byte.
void add_source_sum(std::vector<SourceSum>& sums, std::string key, double amount);

// Adds each sum to the shop's balance of its key (a balance is read as
// read_json_f64, a missing key as 0; the result is written by
// make_json_number; a new key is appended; a mapSourceMoney that is no
// object starts empty) and writes the whole map back. Gives false, with
// nothing written, when the shop has no row.
Result<bool> add_to_source_balances(DbConn& conn, std::string_view shop_id, std::span<const SourceSum> sums);

// The shiftId text of the employee's open shift in the shop (isClosed false
// or null), the one created last; none when there is none or its id is not
// a string.
Result<std::optional<std::string>> find_open_shift(DbConn& conn, std::string_view shop_id,
                                                   std::string_view employee_id);

// One ShiftLines row to write: the source and the amount as the row keeps them.
struct ShiftLineDraft {
  Json typeOfMoneyId;
  Json amount;
};

// Writes one ShiftLines row {action, amount, typeOfMoneyId, shiftId, shopId}
// per draft, in order, into the employee's open shift; nothing when the
// employee id is empty or there is no open shift. The first store error ends
// the writing and is returned (the lines before it stay).
Status record_shift_lines(DbConn& conn, std::string_view shop_id, std::string_view employee_id, std::string_view action,
                          std::span<const ShiftLineDraft> lines);

}  // namespace mirel
