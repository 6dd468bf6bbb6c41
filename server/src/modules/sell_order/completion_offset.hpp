#pragma once
// The counter debt offset asked for when a deliver-later sale is completed
// (status 4 -> 5 with debtOffsetAmount): the order must be a plain sale in
// progress whose receipts match what it was paid and that has no open debt
// entry yet, and the money taken now must be exactly what the offset leaves
// due. Reads only, on the caller's locked connection inside its transaction.
#include <cstddef>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/db.hpp"

namespace mirel {

// What the completion brings beside the order.
struct CompletionOffsetRequest {
  double moneyPay = 0;                      // paid with this change
  const Json* moneyFromCustomer = nullptr;  // the body's value as sent (null or missing: none)
  double offsetAmount = 0;
  Json time;  // the change time
  std::size_t recallCount = 0;
};

// The offset plan of validate_pos_debt_offset for the order's netAmount, the
// total paid (the order's moneyPay plus this change's, rounded to six
// decimals) and the offset. Refuses INVALID_DATA: the order is not a plain
// sale in progress (or recalls come with it); the money taken does not equal
// the smaller of the money handed over and what the offset leaves due
// (within 0.000001); the order already has a live debt entry; its receipts
// are not all sound receipts adding up to its moneyPay; or the offset's own
// refusals. The plan's previousPaid, shop and typeOfMoneyId are left to the
// caller.
Result<PosDebtOffsetPlan> check_pos_offset_at_completion(DbConn& conn, const Json& order,
                                                         const CompletionOffsetRequest& request);

}  // namespace mirel
