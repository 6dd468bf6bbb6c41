#pragma once
// The parameters and store conditions of the rent order list
// (GET /rentOrder/listV34). Pure: no database, no failure; a parameter that
// does not read takes its fallback. Every value taken from the request is
// bound; the one raw fragment is the code's own SQL.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/orders/list_params.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The list's parameters from its query object (convert_query_to_json), read
// as the sale list reads them, except: `statusOfOrder` that is no integer
// means no status filter; an empty `sortBy` sorts by "time" and an empty
// `sortType` descending. The search text has its phone forms rewritten
// (normalize_phone_query); `filter` is a strict JSON object or the default.
SellOrderListParams read_rent_list_params(const Json& query);

// The time column of a `timeType`: "time" and "rentRange" deliveringTime,
// "created" time, "appointmentTime" itself, any other text changeStatusTime.
FieldName rent_list_time_column(std::string_view time_type);

// The conditions every query of the list shares, in order: shop, rentals
// only, time range, contact, search text, employees, labels, e-invoice
// states, products, offers, overdue rentals, returned rentals by cashback
// state. No status condition. The text goes through the orders' trigram
// index by `text_path` (choose_order_text_path).
std::vector<StoreFilter> rent_list_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                              OrderTextPath text_path = OrderTextPath::ByRowId);

}  // namespace mirel
