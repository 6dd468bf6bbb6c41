#pragma once
// What a new counter sale settles beyond its payment: the excess cash the
// customer leaves with the shop (kept as credit or paying old debts) or a
// counter debt offset against what the shop owes the customer. Never both:
// keeping an excess refuses an offset. The plan is made before the order is
// written and booked right after it, in the create's one transaction, under
// its lock.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/db.hpp"

namespace mirel {

struct SaleSettlement {
  std::optional<DebtPaymentPlan> keptCash;  // the excess kept: its old-debt payment
  std::optional<PosDebtOffsetPlan> offset;  // the counter debt offset
  double cashPaid = 0;                      // the offset's cash: the body's moneyPay
  Json flags = Json::object();              // contextData flags of the booking done here
};

// The request keys that ask for a settlement (and the request id): read by
// plan_sale_settlement and never stored with the order.
inline constexpr std::string_view kSettlementRequestKeys[] = {"keepExcessAsDebt", "debtOffsetAmount",
                                                              "expectedDebtPaymentAmount", "clientRequestId"};

// True when a replayed request asks for a debt offset (debtOffsetAmount above
// 0) that the stored order does not carry.
bool replay_lacks_offset(const Json& body, const Json& stored_order);

// Plans the settlement of the prepared body (kind, type, status, orderId and
// amounts set) and removes the request keys from it. keepExcessAsDebt (the
// boolean true) with an excess gives the pending record, stored in the body's
// extraInfo.retainedChange, and its old-debt payment; debtOffsetAmount above
// 0 gives the offset plan. Refusals, all INVALID_DATA: those of the excess
// validation and the expected old-debt payment; an offset without a request
// id or on anything but a counter sale without treatment; a cash payment
// other than what is left after the offset (within 0.000001); those of the
// offset validation. Reads only.
Result<SaleSettlement> plan_sale_settlement(DbConn& conn, std::string_view shop_id, const Json& shop, Json& body,
                                            const std::optional<std::string>& request_id);

// Books the plan on the stored order (with SellLines and Contact), which is
// updated in place (moneyPay, extraInfo, Contact's debt totals). `time` is
// the order time, `employee_id` the order's employee. Nothing to do without
// a plan; errors of the bookings come back unchanged, for the caller's
// rollback.
Status book_sale_settlement(DbConn& conn, SaleSettlement& settlement, Json& order, const Json& contact,
                            const Json& shop, const Json& time, std::string_view employee_id);

}  // namespace mirel
