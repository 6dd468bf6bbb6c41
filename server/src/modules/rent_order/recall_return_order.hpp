#pragma once
// The return order a completion with recall makes of the goods the
// customer brings back in excess: an "HT-" order of kind -1 and status 7
// whose lines are the recall items at their own prices, stored through the
// sale's return-order writer. Runs on the caller's connection, under its
// lock and inside its transaction; raises nothing itself.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/orders/return_record.hpp"
#include "store/db.hpp"

namespace mirel {

struct RentRecallReturn {
  const Json& rental;              // the rent order as loaded: its contactId
  std::span<const Json> recalls;   // checked recall items (check_recall_items)
  double value = 0;                // recall_items_value of the items
  std::string_view employeeId;     // the completing employee
  const Json& typeOfMoneyId;       // the completion's money type
  const Json& time;                // the completion time (truthy)
  const Json& customer;            // the rental's active Contacts row, or {}
  const Json& shop;                // the shop's Shops row
};

// Builds the return record (its amounts all the recall value, note "Khách
// trả lại hàng thừa", extraInfo {moneyFromRecall}), prices its lines from
// their products (priceCost, classify, unit ratio, components; cost, net
// and profit spread by compute_rent_order_totals), works out their stock-in
// changes and goods summary and stores it with create_return_order_record.
// Refuses NOT_EXIST_PRODUCT for a recalled product that is gone; store
// errors pass on. The payload's contextData is {shopId, employeeId: the
// session owner}.
Result<StoredReturnOrder> store_rent_recall_return(DbConn& conn, const Session& session,
                                                   const RentRecallReturn& in);

}  // namespace mirel
