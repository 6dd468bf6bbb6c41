#pragma once
// Recording the cancel of a return order: the return and its lines move to
// status 8, the sold order's return level and the order the goods were
// recalled from are brought up to date, and the kCancelReturnOrder
// payload is built. Runs on the caller's connection, under its lock and
// inside its transaction; raises nothing and undoes nothing on failure.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"
#include "store/db.hpp"

namespace mirel {

// What the cancel hands over; everything but `returnOrder` (read: orderId,
// shopId, parentId, extraInfo), `shop` (read: shopId), `employeeId` and
// `time` (also written to the lines) is only copied into the payload.
struct ReturnCancelRecord {
  Json contextData;
  Json returnOrder;  // the detail as loaded before the cancel
  std::string employeeId;
  Json mapProducts = Json::object();
  Json inventoryData = Json::object();
  Json shop;
  Json customer;  // a Contacts row or null
  Json moneyPay;
  Json typeOfMoneyId;
  Json time;
};

// Writes the cancel and answers the payload {time, employeeId, returnOrder,
// mapProducts, inventoryData, shop, customer, moneyPay, typeOfMoneyId,
// contextData}. The parent's returnLevel becomes 0 when this was its only
// standing return and 1 while others stand; the recall origin named by
// extraInfo.referId loses its returnOrderId and recalls. A parent or origin
// that is gone is no error. Store errors only.
Result<Json> record_return_on_parent_order(DbConn& conn, ReturnCancelRecord record);

// One movement per cash-book row, in order: its typeOfMoneyId as stored
// (null when missing) and its amount with its stored sign.
std::vector<MoneySourceMovement> money_rows_to_amounts(const std::vector<Json>& rows);

}  // namespace mirel
