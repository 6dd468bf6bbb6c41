#pragma once
// The store conditions and the order of the two sell-order lists, built from
// their read parameters. Pure: no database, no failure. Every value taken
// from the request is bound; the raw fragments are the code's own SQL.
#include <vector>

#include "base/json.hpp"
#include "modules/sell_order/list_params.hpp"
#include "store/record_query.hpp"

namespace mirel {

// `kindOfOrder` in the list when the value is a list, else equal to it.
StoreFilter kind_of_order_condition(const Json& kind);

// One OR group of the filter's `paymentStatus` words, in their order:
// "Completed" (netAmount = moneyPay), "NotYet" (nothing paid of a positive
// amount), "APart" (something paid, not all). Other items add nothing; an
// empty group matches no order.
StoreFilter payment_status_conditions(const Json& filter);

// The conditions of GET /sellOrder/listV34 without the status ones, in
// order: shop, kind, contact, time range, text, then the filter's keys.
// The first-page summary counts under exactly these.
std::vector<StoreFilter> sell_order_list_v34_conditions(std::string_view shop_id, const SellOrderListParams& params);

// The status conditions the V34 page adds: statusOfOrder not 3 or 6 when
// absent, else equal; the sub-status of a repair list in status "4".
void append_sell_order_status_conditions(const SellOrderListParams& params, std::vector<StoreFilter>& out);

// The order of the V34 page: the time column alone for sortBy "time", else
// the named field (`time` when it names no plain field of SellOrders), then
// `time`; every term in the sortType direction.
std::vector<StoreOrder> sell_order_list_v34_order(const SellOrderListParams& params);

// Every condition of GET /sellOrder/list, and whether a status condition is
// among them (its page is then ordered by changeStatusTime, else by time).
struct SellOrderListConditions {
  std::vector<StoreFilter> filters;
  bool by_status = false;
};
SellOrderListConditions sell_order_list_conditions(std::string_view shop_id, const SellOrderListParams& params);

}  // namespace mirel
