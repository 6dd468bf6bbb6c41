#pragma once
// Counter debt offsets ("cấn trừ" at the counter): a sale takes part of its
// unpaid amount from debts the shop owes the customer (PayBooks type 1), a
// return settles part of its refund against debts the customer owes the shop
// (type 2). The validation plans the offset, the booking writes it (the
// order's own debt, the used debts, two clearing entries, the cash, the
// order's posDebtOffset record, the shop's counters and the contact's totals),
// the reversal undoes it when its order is cancelled. Everything runs on the
// caller's connection, under its lock and inside its transaction, returns
// the first error without undoing earlier writes and raises no event.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// True when extraInfo.posDebtOffset is an object whose `version` is the JSON
// number 1 (1 or 1.0; the text "1" does not count).
bool is_pos_debt_offset_version_one(const Json& order);

// One debt the offset takes a share (> 0) of.
struct OffsetAllocation {
  std::string payBookId;
  double amount = 0;
};

// A checked offset, from the validation to the booking.
struct PosDebtOffsetPlan {
  std::optional<double> previousPaid;  // set by a status change: moneyPay before this step
  std::vector<Json> debts;             // every open debt found, oldest first
  std::vector<OffsetAllocation> allocations;
  double offsetAmount = 0;
  double amountDue = 0;          // netAmount - moneyPay
  double remainingDue = 0;       // amountDue - offsetAmount
  Json shop = Json::object();    // set by the caller: the Shops row
  Json typeOfMoneyId = nullptr;  // set by the caller: the type of money of this step's cash
  bool isReturn = false;
};

// The six conditions of an open debt an offset may use: the shop's, the
// contact's, type 1 (sale) or 2 (return), live, remain above 0.000001, and
// referFromName null or one of the three order kinds.
std::vector<StoreFilter> build_offset_debt_filters(std::string_view shop_id, std::string_view contact_id,
                                                   bool is_return);

// Plans an offset of `offset_amount` against the contact's open debts dated
// up to `order_time`, oldest first. Refuses INVALID_DATA with the user's
// reason (bad amounts, more than is due, not enough debt, debt only after the
// order, a used debt's source order gone or its kept excess unfinished).
// Reads only.
Result<PosDebtOffsetPlan> validate_pos_debt_offset(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                                   const Json& order_time, double net_amount, double money_pay,
                                                   double offset_amount, bool is_return);

// payBookId -> amount, one member per allocation in order.
Json build_offset_map_amount(const std::vector<OffsetAllocation>& allocations);

// Books a validated offset. `order` (the stored sale or return) is changed in
// place: moneyPay (plus the offset), extraInfo (moneyFromDebt and
// posDebtOffset) and Contact (with the contact's new debt totals). `money_pay`
// is the cash paid so far including this step, before the offset.
Status apply_pos_debt_offset(DbConn& conn, Json& order, const Json& contact, double money_pay,
                             const PosDebtOffsetPlan& plan, const Json& time, std::string_view employee_id);

// How an offset moves the shop's five debt counters. "Own" is the side of the
// order's own debt (the buyer side for a sale, the seller side for a return),
// "other" the side of the old debts it used.
struct OffsetCounterMoves {
  double ownDebt = 0;    // debtFrom<own>
  double otherDebt = 0;  // debtFrom<other>
  double ownOpen = 0;    // noDebtFrom<own>
  double ownTotal = 0;   // totalNoDebtFrom<own>
  double otherOpen = 0;  // noDebtFrom<other>
};
// The (Shops column, amount) list of the moves, in the order above.
std::vector<std::pair<std::string, double>> offset_shop_counter_moves(bool is_return, const OffsetCounterMoves& moves);

// A copy of extraInfo.posDebtOffset when both are objects, else {}.
Json clone_pos_debt_offset(const Json& order);
// The record's direction is "return".
bool is_return_offset(const Json& record);

// What the reversal reads once and then writes back.
struct PosDebtOffsetReversalPlan {
  Json root;                    // the order's own debt entry (rootId)
  std::vector<Json> usedDebts;  // one per member of the record's mapAmount, in order
};

// Checks that nothing touched the offset's entries, cash and used debts since
// it was booked. Refuses INVALID_DATA with the reason. Reads only.
Result<PosDebtOffsetReversalPlan> prepare_pos_debt_offset_reversal(DbConn& conn, const Json& order);

// Undoes the offset from its plan: the used debts and their source orders get
// their shares back, the three entries are retired, the order's moneyPay
// falls by the offset and its record gets canceledAt (`time`, else now), the
// shop's counters move back. `order` is changed in place (extraInfo,
// moneyPay). Answers the contact's new totals.
Result<ContactDebtTotals> apply_pos_debt_offset_reversal(DbConn& conn, Json& order, const Json& time,
                                                         const PosDebtOffsetReversalPlan& plan);

// "ImportOrders" for a debt of an import order, else "SellOrders".
std::string_view source_order_table(const Json& debt);

// The order a debt came from (its referFromId), none for a debt without one.
// Refuses INVALID_DATA when that order is gone, and when the debt is the
// credit entry of an order whose kept excess is still being booked.
Result<std::optional<Json>> find_offset_source_order(DbConn& conn, const Json& debt);

// Adds `amount` (negative to give back) to the source order's moneyPay and
// extraInfo.moneyFromDebt; nothing for a debt without a source order.
Status apply_offset_to_source_order(DbConn& conn, const Json& debt, double amount);

}  // namespace mirel
