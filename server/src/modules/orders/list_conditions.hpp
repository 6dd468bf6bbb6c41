#pragma once
// The store conditions and the order of the two sell-order lists, built from
// their read parameters. Pure: no database, no failure. Every value taken
// from the request is bound; the raw fragments are the code's own SQL.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/orders/list_params.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The range of the filter's `timeFilter`: an object whose `timeLabel` is
// not "all" and whose `startTime` and `endTime` both read as times (their
// canonical texts); else none.
struct FilterTimeRange {
  std::string start;
  std::string end;
};
std::optional<FilterTimeRange> filter_time_range(const Json& filter);

// The filter keys the order lists share, each adding nothing when its key
// holds no non-empty list:
// `column` IN the items of the list under `key`;
void append_in(const Json& filter, std::string_view key, FieldName column, std::vector<StoreFilter>& out);
// the list field `column` holds any of the items of the list under `key`;
void append_has_any(const Json& filter, std::string_view key, FieldName column, std::vector<StoreFilter>& out);
// `setOffer` false: orders without any offer (three conditions, whatever
// `offerValues` holds); truthy with `offerValues`: one OR group of the named
// offers ("discount", "promotion", "redeem"), each at most once in that
// order, other words ignored, so a group of none matches no order;
void append_offer_conditions(const Json& filter, std::vector<StoreFilter>& out);
// `labels`: orders carrying any of them; else `setLabel` exactly false:
// orders without labels.
void append_label_conditions(const Json& filter, std::vector<StoreFilter>& out);

// `kindOfOrder` in the list when the value is a list, else equal to it.
StoreFilter kind_of_order_condition(const Json& kind);

// One OR group of the filter's `paymentStatus` words, in their order:
// "Completed" (netAmount = moneyPay), "NotYet" (nothing paid of a positive
// amount), "APart" (something paid, not all). Other items add nothing; an
// empty group matches no order.
StoreFilter payment_status_conditions(const Json& filter);

// The conditions of GET /sellOrder/listV34 without the status ones, in
// order: shop, kind, contact, time range, text, then the filter's keys.
// The first-page summary counts under exactly these. The text goes through
// the orders' trigram index by `text_path` (choose_order_text_path).
std::vector<StoreFilter> sell_order_list_v34_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                                        OrderTextPath text_path = OrderTextPath::ByRowId);

// The status conditions the V34 page adds: statusOfOrder not 3 or 6 when
// absent, else equal; the sub-status of a repair list in status "4".
void append_sell_order_status_conditions(const SellOrderListParams& params, std::vector<StoreFilter>& out);

// The row id as a last sort term that only breaks ties: rows of one time in
// the order they were stored (the latest first when descending). Written as
// an expression ("+rowid") that no index sorts by, so the planner chooses
// the index for the terms before it as it would without it and sorts only
// each run of equal values ("USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"):
// the lists' indexes hold other columns after the time.
inline constexpr StoreOrder row_id_tie_order(bool desc) { return {"+rowid", desc, true}; }

// The order of the V34 page: the time column for sortBy "time", else the
// named field (`time` when it names no plain field of SellOrders), then
// `time`; then the row id, so that orders of one time keep the order they
// were stored in (the latest first when descending), however an index
// holds them; every term in the sortType direction.
std::vector<StoreOrder> sell_order_list_v34_order(const SellOrderListParams& params);
// The same with the list's own time column for sortBy "time".
std::vector<StoreOrder> order_list_sort_terms(const SellOrderListParams& params, FieldName time_column);

// Every condition of GET /sellOrder/list, and whether a status condition is
// among them (its page is then ordered by changeStatusTime, else by time).
struct SellOrderListConditions {
  std::vector<StoreFilter> filters;
  bool by_status = false;
};
SellOrderListConditions sell_order_list_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                                   OrderTextPath text_path = OrderTextPath::ByRowId);

}  // namespace mirel
