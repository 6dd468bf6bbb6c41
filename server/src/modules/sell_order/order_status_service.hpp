#pragma once
// The effects of moving a sale or repair order to a new statusOfOrder, once
// the caller has decided the move is allowed: the order row, its lines, the
// cost and profit fixed when the goods leave, the payment and reward points
// of a completion, and the payload of kChangeStatusSellOrder that the
// warehouse, money, contact, sell-order and accounting listeners follow.
//
// Runs on the caller's connection, under its lock and inside its
// transaction; it neither raises the event nor commits. Writes made before
// a failing step stay in the caller's transaction, which the caller rolls
// back.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/detail.hpp"
#include "store/db.hpp"

namespace mirel {

// An order still carrying this employee id waits for the employee who
// confirms it.
inline constexpr std::string_view kPlaceholderEmployeeId = "b3434925-c194-4ba4-b6b0-1ab29adf3c1b";

struct StatusChangeRequest {
  // Handed through as the payload's contextData: {shopId, employeeId} of the
  // session, then the flags telling the money listener what the caller booked
  // itself (retainedChangeHandled, posDebtOffsetHandled, skipRefundOnCancel).
  Json context = Json::object();
  std::int64_t target = 0;
  double moneyPay = 0;           // paid with this change
  double moneyFromCustomer = 0;  // handed over with this change
  Json typeOfMoneyId = nullptr;  // the money source of moneyPay
  Json time = nullptr;           // the change time, canonical text
  std::string employeeId;
  Json recalls = Json::array();                    // goods handed back at completion
  std::optional<Json> returnOrder = std::nullopt;  // the return order stored for them
};

struct StatusChangeResult {
  Json orderPay;  // the OrderPays row a completion stored, or null
  Json payload;   // of kChangeStatusSellOrder
  std::int64_t oldStatus = 0;
};

using StatusChangeOutcome = std::variant<StatusChangeResult, StockShortage>;

// Carries out the move from the order's current status to the target. The
// six moves are 1->2 (confirm), 1->3 (reject), 2->4 (goods leave stock),
// 2->6, 4->5 (payment, points, the recall's return), 4->6 and 5->6 (goods
// come back); any other pair writes nothing and still gives the payload.
// `order` is the detail of load_sell_order_detail; it is changed in place
// only as the payload shows it (changeStatusTime, the lines written at 2->4,
// the extraInfo written at a completion with a return order) and keeps its
// current status. Refuses with "not auth" when the shop row is gone,
// NOT_EXIST_PRODUCT when a line's product is gone at 2->4, and gives the
// shortage when the goods would fall below their stock floor at 2->4 (with
// nothing written); other errors are the store's.
Result<StatusChangeOutcome> apply_order_status_change(DbConn& conn, Json& order, StatusChangeRequest request);

}  // namespace mirel
