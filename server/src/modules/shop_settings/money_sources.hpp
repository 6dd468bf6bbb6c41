#pragma once
// Money-source balances (Shops.mapSourceMoney): the shop-settings writer of
// balances, the transfer between two sources and the balances screen.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The `action` of the ShiftLines rows that the balance changes write.
inline constexpr std::string_view kCreateMoneyAction = "Create_Money";
inline constexpr std::string_view kAssignMoneyAction = "Assign_Money";
inline constexpr std::string_view kTransferMoneyAction = "Transfer_Money";

// One signed change of a source's balance: (source id, amount), as given.
using SourceMoneyChange = std::pair<Json, Json>;

// Applies the changes to mapSourceMoney (summed per source, new sources added
// at the end) and, when the employee has an open shift, records every change
// as a ShiftLines row of that shift with `action`. A null amount counts as 0
// (its row keeps the null). Any bad source or amount refuses the whole list
// with INVALID_DATA before anything is read; an empty list does nothing.
// Opens no transaction: the caller's decides what stays.
Status apply_source_money_changes(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                  const std::vector<SourceMoneyChange>& changes, std::string_view action);
// The same operation under the name other modules call it by.
inline constexpr auto& change_source_money_in_shop_settings = apply_source_money_changes;

// A balance looked up in mapSourceMoney: none when the key is missing; else
// a number as is, a text read as a decimal number (0 when it does not read),
// true 1, anything else 0.
std::optional<double> read_source_balance(const Json* value);

// POST /shop/transferMoney {fromSourceId, toSourceId, amount}: moves the
// amount between two sources of the shop; {"mapSourceMoney": the balances
// after the move}. Runs under the caller's database lock and transaction.
Result<Json> transfer_money(DbConn& conn, const Session& session, const Json& body);
// GET /shop/mapSourceMoney: {"mapSourceMoney": the stored object, or null}.
Result<Json> get_map_source_money(DbConn& conn, const Session& session);

}  // namespace mirel
