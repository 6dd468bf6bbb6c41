#pragma once
// The settings a new shop starts with, by its first business type: which
// menu entries, sale, bill and product settings are switched on, and the
// report filter of the trades that need it. Written by PUT /shop/initShopData
// (modules/shop_settings/shop_init) under the caller's lock and transaction.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Sets each listed key of an object to true: a key already present keeps
// its place, a missing one is appended, in list order.
void set_keys_true(Json& object, std::span<const std::string_view> keys);

// {"reportProfitSale": {"timeFilter": {"timeLabel": "today"}, "timeType":
// "time", "arrayStatus": [5, 4, 2]}}.
Json default_filter_settings();

// The settings objects of the shop row (menuSettings, saleSettings,
// billSettings, productSettings, filterSettings) changed by the defaults of
// the first id of `business_type_ids` (a text of 36 characters found in the
// table; anything else takes the last row), written in one update of the
// Shops row with businessTypeIds, currency and shopName; then taxDataStatus
// "completed" in the shop's SettingShops row (made when missing). Refuses
// nothing; a database failure is the error.
Status write_business_type_defaults(DbConn& conn, const Json& shop_row, const Json& business_type_ids,
                                    const Json& currency, const Json& shop_name);

}  // namespace mirel
